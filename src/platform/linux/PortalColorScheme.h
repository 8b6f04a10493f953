// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusMessage>
#include <QObject>

#include "platform/ColorSchemeSource.h"

namespace typlark::platform {

// The freedesktop portal's org.freedesktop.appearance color-scheme: read
// once, then followed through its SettingChanged signal. Without a session
// bus it reports nothing; without a portal (or the setting) it reports none.
class PortalColorScheme final : public QObject, public ColorSchemeSource {
    Q_OBJECT
public:
    explicit PortalColorScheme(QObject* parent = nullptr);

    void watch(std::chrono::milliseconds firstAnswer, Handler changed) override;

private slots:
    void settingChanged(const QDBusMessage& message);

private:
    void read(int timeoutMs, bool wait);

    Handler m_changed;
};

} // namespace typlark::platform
