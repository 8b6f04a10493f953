// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "core/Result.h"

namespace typlark::app {

// Starting Typlark at login: the XDG autostart entry
// <autostart folder>/com.fernquist.typlark.desktop.
class LoginItem {
public:
    // folder: empty means $XDG_CONFIG_HOME/autostart (~/.config/autostart).
    LoginItem(QString folder, QString appID, QString executable);

    QString file() const;
    // An entry is there and neither Hidden nor turned off for GNOME.
    bool isEnabled() const;
    // Writes the entry (a new file renamed into place). The sentence says why
    // it could not be written.
    core::Result<void, QString> enable() const;
    // Removes Typlark's own entry; none there is not a failure.
    core::Result<void, QString> disable() const;

    static QString standardFolder();

private:
    QString m_folder;
    QString m_appID;
    QString m_executable;
};

} // namespace typlark::app
