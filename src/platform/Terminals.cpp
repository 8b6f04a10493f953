// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Terminals.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

namespace typlark::platform {

namespace {

// Application ids and WM_CLASS halves, lower-cased.
const std::map<std::string, TerminalPaste, std::less<>>& terminals()
{
    using enum TerminalPaste;
    // The table is built once, on the first call, and lives for the rest of the program. Every key
    // must stay lower-case, because lookups lower-case their key first, so an entry with a capital
    // letter could never match. The std::less<> comparator is transparent and would accept a
    // string_view, but knownTerminal looks up with a lower-cased std::string.
    static const std::map<std::string, TerminalPaste, std::less<>> table{
        {"alacritty", clipboard},
        {"aterm", primaryOnly},
        {"blackbox", clipboard},
        {"com.gexperts.tilix", clipboard},
        {"com.mitchellh.ghostty", clipboard},
        {"com.raggesilver.blackbox", clipboard},
        {"contour", clipboard},
        {"cool-retro-term", clipboard},
        {"debian-uxterm", primaryOnly},
        {"debian-xterm", primaryOnly},
        {"dev.warp.warp", clipboard},
        {"eterm", primaryOnly},
        {"foot", clipboard},
        {"footclient", clipboard},
        {"ghostty", clipboard},
        {"gnome-terminal", clipboard},
        {"gnome-terminal-server", clipboard},
        {"guake", clipboard},
        {"io.elementary.terminal", clipboard},
        {"kgx", clipboard},
        {"kitty", clipboard},
        {"konsole", clipboard},
        {"lxterminal", clipboard},
        {"mate-terminal", clipboard},
        {"org.gnome.console", clipboard},
        {"org.gnome.ptyxis", clipboard},
        {"org.gnome.terminal", clipboard},
        {"org.kde.konsole", clipboard},
        {"org.kde.yakuake", clipboard},
        {"org.wezfurlong.wezterm", clipboard},
        {"org.xfce.terminal", clipboard},
        {"ptyxis", clipboard},
        {"qterminal", clipboard},
        {"rxvt", primaryOnly},
        {"rxvt-unicode", primaryOnly},
        {"sakura", clipboard},
        {"st", clipboard},
        {"st-256color", clipboard},
        {"terminator", clipboard},
        {"terminology", clipboard},
        {"tilda", clipboard},
        {"tilix", clipboard},
        {"urxvt", primaryOnly},
        {"urxvt-unicode", primaryOnly},
        {"uxterm", primaryOnly},
        {"warp", clipboard},
        {"wezterm", clipboard},
        {"xfce4-terminal", clipboard},
        {"xterm", primaryOnly},
        {"yakuake", clipboard},
    };
    return table;
}

} // namespace

std::optional<TerminalPaste> knownTerminal(std::string_view name)
{
    // The lookup key is a copy because a string_view cannot be changed in place, and the key has
    // to be lower-cased before the search.
    std::string key(name);
    // Each byte is converted through unsigned char, because std::tolower takes negative values
    // only as EOF and UTF-8 bytes above 0x7F are negative as plain char. For example, "URxvt"
    // becomes "urxvt" and finds primaryOnly.
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Only an exact whole-string match counts after lower-casing, so "gnome" or "Konsole2" finds
    // nothing.
    const auto found = terminals().find(key);
    // An empty name or an unlisted one ends here with none rather than a guessed paste style.
    if (found == terminals().end()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace typlark::platform
