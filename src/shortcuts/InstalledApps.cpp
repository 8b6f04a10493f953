// SPDX-License-Identifier: GPL-3.0-or-later
#include "InstalledApps.h"

#include <cstdlib>
#include <sstream>

#include "core/AtomicFile.h"

namespace typlark::shortcuts {

namespace fs = std::filesystem;

namespace {

// A desktop entry is a few kilobytes; a pipe or a device is never read.
constexpr std::int64_t desktopFileLimit = 1024 * 1024;

} // namespace

// When $XDG_DATA_HOME is unset or empty, ~/.local/share is used, and when $HOME is empty too no
// user directory is added. A missing or empty $XDG_DATA_DIRS falls back to
// /usr/local/share:/usr/share.
std::vector<fs::path> InstalledApps::standardDirectories()
{
    std::vector<fs::path> out;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (dataHome && *dataHome)
        out.push_back(fs::path(dataHome) / "applications");
    else if (home && *home)
        out.push_back(fs::path(home) / ".local/share/applications");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    std::size_t start = 0;
    // `<=` lets the last segment be read. Empty segments, as in "a::b" or a trailing ':', add
    // nothing.
    while (start <= list.size()) {
        auto end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        if (end > start)
            out.push_back(fs::path(list.substr(start, end - start)) / "applications");
        start = end + 1;
    }
    return out;
}

InstalledApps::InstalledApps(std::vector<fs::path> directories)
    : m_directories(std::move(directories))
{
}

// Directories are tried in order, so the user's directory shadows the system ones.
std::optional<std::string> InstalledApps::name(const std::string& id) const
{
    // An id with '/' could reach outside the listed directories, so it is refused.
    if (id.empty() || id.find('/') != std::string::npos)
        return std::nullopt;
    for (const auto& directory : m_directories) {
        // An unreadable or missing file just moves on to the next directory.
        const auto bytes = core::AtomicFile::readRegular(directory / (id + ".desktop"), desktopFileLimit);
        if (!bytes)
            continue;
        std::istringstream in(*bytes);
        std::string line;
        bool inEntry = false;
        std::optional<std::string> name;
        bool hidden = false;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // Only keys inside the [Desktop Entry] group count; any later group header ends it.
            if (line.starts_with('[')) {
                inEntry = line == "[Desktop Entry]";
                continue;
            }
            if (!inEntry)
                continue;
            // "Name=" needs the '=' right after, so localized keys such as "Name[de]=" are
            // ignored. The first Name wins.
            if (line.starts_with("Name=") && !name)
                name = line.substr(5);
            else if (line == "Hidden=true")
                hidden = true;
        }
        // The first entry with the id wins, even when it hides the others.
        if (hidden)
            return std::nullopt;
        // An entry with no Name falls back to the id itself.
        return name ? *name : id;
    }
    return std::nullopt;
}

} // namespace typlark::shortcuts
