// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QPointer>

#include <vector>

#include "platform/FileChooser.h"

class QDBusServiceWatcher;

namespace typlark::platform {

// One chooser the portal shows: waits for its Response signal.
class PortalFileRequest : public QObject {
    Q_OBJECT
public:
    PortalFileRequest(QDBusConnection bus, QString path, FileChooser::Done done, QObject* parent);
    ~PortalFileRequest() override;

    const QString& path() const { return m_path; }
    // Listens on another request path (a portal older than the handle
    // token option names its own).
    void moveTo(const QString& path);
    // Ends the request with this outcome; the object goes later.
    void finish(FileChoice choice);

private slots:
    void response(const QDBusMessage& message);

private:
    bool listen(bool on);

    QDBusConnection m_bus;
    QString m_path;
    FileChooser::Done m_done;
};

// The desktop's file chooser through the XDG desktop portal
// (org.freedesktop.portal.FileChooser) on the session bus. Without a
// portal, or one that has no chooser (or no folder chooser, before version
// 3), the answer is `unavailable` and the caller shows its own.
class PortalFileChooser final : public QObject, public FileChooser {
    Q_OBJECT
public:
    explicit PortalFileChooser(QDBusConnection bus, QObject* parent = nullptr);
    ~PortalFileChooser() override;

    void choose(const FileRequest& request, Done done) override;

    // The portal's options for a request (handle_token, filters…), for tests.
    static QVariantMap optionsFor(const FileRequest& request, const QString& token);

private:
    void ask(const FileRequest& request, Done done);
    void portalGone();

    QDBusConnection m_bus;
    QDBusServiceWatcher* m_watcher = nullptr;
    std::vector<QPointer<PortalFileRequest>> m_open;
    quint64 m_next = 0;
};

} // namespace typlark::platform
