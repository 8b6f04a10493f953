// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/DesktopEntries.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string_view>

#include "platform/Terminals.h"

#include "core/AtomicFile.h"

namespace typlark::platform {

namespace fs = std::filesystem;

namespace {

// Lower-cases byte by byte. Passing each byte as unsigned char keeps values above 127 within
// tolower's allowed range.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Strips spaces, tabs and carriage returns at both ends, and an all-blank line gives empty. The
// '\r' handles CRLF files, since getline stops only at '\n'.
std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// What the [Desktop Entry] group says that we use.
struct EntryFacts {
    std::string startupWmClass;
    bool terminal = false;
};

// The value of `key` on this line ("Key=value", spaces around "=" allowed).
std::optional<std::string> valueOf(const std::string& line, std::string_view key)
{
    // The key must start the line, and only blanks may separate it from '='. So
    // "StartupWMClassX=1" is refused, and "Categories = A;B" gives "A;B".
    if (line.rfind(key, 0) != 0) {
        return std::nullopt;
    }
    const auto equals = line.find('=');
    if (equals == std::string::npos || !trimmed(line.substr(key.size(), equals - key.size())).empty()) {
        return std::nullopt;
    }
    return trimmed(line.substr(equals + 1));
}

// If readRegular yields nothing, the stream is empty and the default facts come back. The loop
// stops before the 2000th line.
EntryFacts readEntry(const fs::path& file)
{
    EntryFacts facts;
    // Regular files only: a pipe among the entries must not hang the start.
    const auto bytes = core::AtomicFile::readRegular(file, 1024 * 1024);
    std::istringstream in(bytes ? *bytes : std::string());
    std::string line;
    bool inMainGroup = false;
    int lines = 0;
    while (std::getline(in, line) && ++lines < 2000) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line[0] == '[') {
            // Keys count only inside [Desktop Entry]. Other groups, such as actions, may carry the
            // same keys.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) {
            continue;
        }
        if (const auto wmClass = valueOf(line, "StartupWMClass")) {
            facts.startupWmClass = *wmClass;
        } else if (const auto categories = valueOf(line, "Categories")) {
            std::stringstream list(*categories);
            std::string category;
            while (std::getline(list, category, ';')) {
                // Categories is split on ';' and each item is trimmed; for example,
                // "System;TerminalEmulator;" sets `terminal` on the second item.
                facts.terminal = facts.terminal || trimmed(category) == "TerminalEmulator";
            }
        }
    }
    return facts;
}

// A missing or unreadable folder stamps as the minimum time, so it reads as changed only once its
// time can be read.
fs::file_time_type stamp(const fs::path& directory)
{
    std::error_code error;
    const auto time = fs::last_write_time(directory, error);
    return error ? fs::file_time_type::min() : time;
}

} // namespace

std::vector<fs::path> DesktopEntries::standardDirectories()
{
    std::vector<fs::path> out;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // An empty variable counts as unset. An empty item in XDG_DATA_DIRS, as in "a::b", is skipped.
    if (dataHome && *dataHome) {
        out.emplace_back(fs::path(dataHome) / "applications");
    } else if (home && *home) {
        out.emplace_back(fs::path(home) / ".local/share/applications");
    }
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::stringstream dirs((dataDirs && *dataDirs) ? dataDirs : "/usr/local/share:/usr/share");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (!dir.empty()) {
            out.emplace_back(fs::path(dir) / "applications");
        }
    }
    return out;
}

DesktopEntries::DesktopEntries(std::vector<fs::path> directories)
    : m_directories(std::move(directories))
{
}

void DesktopEntries::reload()
{
    m_byWmClass.clear();
    m_byId.clear();
    m_terminals.clear();
    m_stamps.clear();
    // Stamps are taken before the scan, so a folder changed during the scan differs on the next
    // reloadIfChanged and is read again.
    for (const auto& directory : m_directories) {
        m_stamps.push_back(stamp(directory));
    }
    // Earlier folders take precedence, so they are read last.
    for (auto dir = m_directories.rbegin(); dir != m_directories.rend(); ++dir) {
        std::error_code error;
        // skip_permission_denied passes over unreadable subfolders instead of failing the walk. A
        // top folder that cannot be opened is skipped whole.
        fs::recursive_directory_iterator it(*dir, fs::directory_options::skip_permission_denied, error);
        if (error) {
            continue;
        }
        for (const auto& entry : it) {
            if (!entry.is_regular_file(error) || entry.path().extension() != ".desktop") {
                continue;
            }
            // The desktop-file id: the path below the folder with "/" as "-".
            auto relative = fs::relative(entry.path(), *dir, error).string();
            if (error) {
                continue;
            }
            // The extension check guarantees the suffix being cut; for example,
            // "kde/konsole.desktop" below a folder becomes "kde-konsole".
            relative.resize(relative.size() - std::string(".desktop").size());
            std::replace(relative.begin(), relative.end(), '/', '-');
            // Keys are lower-cased and values keep the file's case. Because folders run from
            // lowest to highest precedence, the last write for a key comes from the folder that
            // wins.
            m_byId[lower(relative)] = relative;
            const auto facts = readEntry(entry.path());
            if (!facts.startupWmClass.empty()) {
                m_byWmClass[lower(facts.startupWmClass)] = relative;
            }
            // An entry in a higher-precedence folder also clears a terminal mark that a lower
            // folder set for the same id.
            if (facts.terminal) {
                m_terminals.insert(lower(relative));
            } else {
                m_terminals.erase(lower(relative));
            }
        }
    }
    m_loaded = true;
}

// Only the listed folders' own modification times are compared, so an entry edited in place or a
// change inside a subfolder waits for an explicit reload(). The first call always loads, which
// fills m_stamps to match m_directories.
void DesktopEntries::reloadIfChanged()
{
    bool changed = !m_loaded;
    for (std::size_t i = 0; !changed && i < m_directories.size(); ++i) {
        changed = stamp(m_directories[i]) != m_stamps[i];
    }
    if (changed) {
        reload();
    }
}

std::string DesktopEntries::applicationId(const WindowClassFacts& facts)
{
    // The GTK id is returned as given, without consulting the tables or reloading.
    if (!facts.gtkApplicationId.empty()) {
        return facts.gtkApplicationId;
    }
    if (facts.className.empty() && facts.instance.empty()) {
        return {};
    }
    reloadIfChanged();
    // The tables form the outer loop and the names the inner one, so a StartupWMClass match on the
    // instance beats an id match on the class. For class "Foo" and instance "foo-bin", a
    // StartupWMClass "foo-bin" entry wins over an entry named "foo.desktop".
    for (const auto* table : {&m_byWmClass, &m_byId}) {
        for (const auto& name : {facts.className, facts.instance}) {
            if (name.empty()) {
                continue;
            }
            if (const auto found = table->find(lower(name)); found != table->end()) {
                return found->second;
            }
        }
    }
    // With no entry found, the result is the lower-cased class, or the instance when the class is
    // empty; for example, class "XTerm" gives "xterm".
    return lower(facts.className.empty() ? facts.instance : facts.className);
}

bool DesktopEntries::isTerminal(const WindowClassFacts& facts, const std::string& applicationId)
{
    for (const auto& name : {facts.className, facts.instance}) {
        // Terminals run without a desktop entry of their own.
        if (!name.empty() && knownTerminal(name)) {
            return true;
        }
    }
    // The knownTerminal check needs no entries, so it runs before any reload. With an empty id,
    // only that check applies.
    if (applicationId.empty()) {
        return false;
    }
    reloadIfChanged();
    return m_terminals.contains(lower(applicationId));
}

} // namespace typlark::platform
