// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Uuid.h"

namespace typlark::core {

// The library root folder and the names of everything under it.
class StoreLayout {
public:
    // Reads one environment variable; absent when unset.
    using Environment = std::function<std::optional<std::string>(std::string_view name)>;

    explicit StoreLayout(std::filesystem::path root)
        : m_root(std::move(root))
    {
    }

    const std::filesystem::path& root() const { return m_root; }

    std::filesystem::path settingsFile() const { return m_root / "settings.json"; }
    std::filesystem::path groupsDirectory() const { return m_root / "groups"; }
    // groups/<ID>.json with the id in upper-case canonical text.
    std::filesystem::path groupFile(const Uuid& id) const { return groupsDirectory() / (id.toString() + ".json"); }
    std::filesystem::path versionsDirectory() const { return m_root / "versions"; }
    std::filesystem::path backupsDirectory() const { return m_root / "backups"; }
    std::filesystem::path diagnosticsDirectory() const { return m_root / "diagnostics"; }
    std::filesystem::path trashDirectory() const { return m_root / "trash"; }

    // Everything Typlark keeps directly in the root, by name. The root may
    // be a folder the user also keeps other things in; those are not ours.
    static std::vector<std::string> ownNames();
    // Makes the root and what is ours in it readable by this user alone
    // (earlier versions left it to the umask), leaving alone what lies under
    // `except` (a sync folder the user put inside). A root already private
    // is left as it is. Returns how many entries changed.
    int makePrivate(const std::vector<std::filesystem::path>& except = {}) const;

    // What a backup copies and a restore puts back, as (name in the backup,
    // path in the library), in this order.
    std::vector<std::pair<std::string, std::filesystem::path>> backedUpItems() const;

    // $XDG_DATA_HOME/Typlark, or ~/.local/share/Typlark when XDG_DATA_HOME is
    // unset, empty or not absolute.
    static StoreLayout standard();
    static StoreLayout standard(const Environment& env);

    // The layout to use: TYPLARK_STORE_ROOT when set and not empty (a
    // leading ~ is the home folder, a relative path is taken from the current
    // folder), else the standard one. Reads the environment on every call.
    static StoreLayout configured();
    static StoreLayout configured(const Environment& env);

    // True when the configured root differs from the standard one, as
    // written (paths are compared, not folders on disk).
    static bool isRedirected();
    static bool isRedirected(const Environment& env);

    // The process environment.
    static Environment processEnvironment();

    bool operator==(const StoreLayout&) const = default;

private:
    std::filesystem::path m_root;
};

} // namespace typlark::core
