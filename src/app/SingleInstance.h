// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>

namespace typlark::app {

// One running copy per session, over the D-Bus session bus: the running copy
// owns the well-known name of its application id and answers open requests
// forwarded by a later copy.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.fernquist.typlark.App")
public:
    static constexpr const char* objectPath = "/com/fernquist/typlark";
    static constexpr const char* interfaceName = "com.fernquist.typlark.App";

    // What a second copy hands to the running one.
    struct Forward {
        std::optional<std::string> request; // TYPLARK_OPEN when not empty
        QStringList links; // typlark:// arguments
    };

    // What the running copy does with forwarded requests; set before listen().
    struct Handlers {
        std::function<void(const std::string& request)> open;
        std::function<void(const QString& link)> openLink;
        std::function<void()> reopen;
        std::function<void()> activate;
    };

    explicit SingleInstance(QDBusConnection bus, QObject* parent = nullptr);

    // The first of the given names owned by another process: the running
    // copy's id.
    std::optional<QString> findRunningCopy(const QStringList& ids) const;
    // Hands the request and links to the copy owning `service`, then brings
    // it forward (with nothing to hand over, the copy is opened again: its
    // editor comes forward). False when the copy did not answer.
    bool forward(const QString& service, const Forward& forward) const;
    // Claims the name and answers forwarded requests through the handlers
    // (once the event loop runs). False when another process holds the name.
    bool listen(const QString& name, Handlers handlers);

    // The sentence a second copy prints when the running copy is another
    // build: "Typlark: <id> is already running; quit it first."
    static QString alreadyRunningSentence(const QString& runningID);

public slots:
    // The bus interface. Each call returns at once; the work runs after it.
    void Open(const QString& request);
    void OpenURL(const QString& link);
    void Reopen();
    void Activate();

private:
    QDBusConnection m_bus;
    Handlers m_handlers;
};

} // namespace typlark::app
