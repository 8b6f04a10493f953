// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

#include "platform/LoginItem.h"

namespace typlark::platform {

// The login item as an XDG autostart entry, which every desktop following
// the autostart specification reads at login.
class XdgAutostartLoginItem final : public LoginItem {
public:
    XdgAutostartLoginItem(std::filesystem::path folder, std::string appID, std::string executable);

    // $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when that is unset
    // or not absolute.
    static std::filesystem::path standardFolder();

    const std::filesystem::path& file() const { return m_file; }

    // An entry is there and neither Hidden nor turned off for GNOME.
    bool isEnabled() const override;
    // Writes the entry (a new file renamed into place).
    core::Result<void, std::string> enable() override;
    // Removes Typlark's own entry.
    core::Result<void, std::string> disable() override;

    // What enable() writes.
    std::string entryText() const;

private:
    std::filesystem::path m_file;
    std::string m_appID;
    std::string m_executable;
};

} // namespace typlark::platform
