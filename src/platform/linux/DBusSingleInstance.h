// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include "platform/SingleInstance.h"

namespace typlark::platform {

// The single instance over a D-Bus bus: the running copy exports
// /com/fernquist/typlark with the interface com.fernquist.typlark.App, whose
// calls return at once and run their handler afterwards.
class DBusSingleInstance final : public QObject, public SingleInstance {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.fernquist.typlark.App")
public:
    static constexpr const char* objectPath = "/com/fernquist/typlark";
    static constexpr const char* interfaceName = "com.fernquist.typlark.App";

    explicit DBusSingleInstance(QDBusConnection bus, QObject* parent = nullptr);

    std::optional<std::string> findRunningCopy(const std::vector<std::string>& ids) const override;
    bool forward(const std::string& service, const Forward& forward) const override;
    bool listen(const std::string& name, Handlers handlers) override;

public slots:
    // The bus interface.
    void Open(const QString& request);
    void OpenURL(const QString& link);
    void Reopen();
    void Activate();

private:
    QDBusConnection m_bus;
    Handlers m_handlers;
};

} // namespace typlark::platform
