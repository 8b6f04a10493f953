// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace typlark::platform {

// What a top-level window says about the application that owns it.
struct WindowClassFacts {
    // _GTK_APPLICATION_ID: already the desktop-file id.
    std::string gtkApplicationId;
    // The two halves of WM_CLASS.
    std::string instance;
    std::string className;
};

// The installed desktop entries, indexed for turning a window's WM_CLASS
// into an application id (the desktop-file id without ".desktop").
class DesktopEntries {
public:
    // $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS (default
    // /usr/local/share:/usr/share), in order of precedence.
    static std::vector<std::filesystem::path> standardDirectories();

    explicit DesktopEntries(std::vector<std::filesystem::path> directories);

    // The GTK application id when there is one; else the entry whose
    // StartupWMClass is the window's class (or instance), else the entry
    // whose id is the class (or instance), letters compared without case;
    // else the lower-cased class. Empty when the window says nothing.
    std::string applicationId(const WindowClassFacts& facts);

    // Whether the window is a terminal emulator's: the desktop entry of
    // `applicationId` lists the TerminalEmulator category, or the window's
    // WM_CLASS is a known terminal's. Terminals take typed text; many have
    // no clipboard paste key at all (xterm's entry is `debian-xterm` on
    // Debian, so an id list alone misses it).
    bool isTerminal(const WindowClassFacts& facts, const std::string& applicationId);

    // Re-reads the folders (also done when one of them changed).
    void reload();

private:
    void reloadIfChanged();

    std::vector<std::filesystem::path> m_directories;
    std::vector<std::filesystem::file_time_type> m_stamps;
    // Lower-cased StartupWMClass -> id, lower-cased id -> id.
    std::map<std::string, std::string> m_byWmClass;
    std::map<std::string, std::string> m_byId;
    // Lower-cased ids of the entries in the TerminalEmulator category.
    std::set<std::string> m_terminals;
    bool m_loaded = false;
};

} // namespace typlark::platform
