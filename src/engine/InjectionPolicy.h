// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/ExpansionEngine.h"

namespace typlark::engine {

// Which engines to try, in which order, for an application and a length.
struct InjectionPolicy {
    // A strategy forced first for an application id.
    std::map<std::string, Strategy> overrides;
    // Texts of this many characters or more are long.
    int pasteboardThreshold = 400;
    // Applications that take key events before accessibility.
    std::set<std::string> keyEventsFirst;

    // A terminal (`terminal`, or an id `isTerminal` knows) takes key events
    // first at any length: many have no key that pastes the clipboard.
    std::vector<Strategy> order(const std::optional<std::string>& appID, int length, bool terminal = false) const;

    // Browsers, Electron chat, note, design and editor applications,
    // terminals and JetBrains IDEs, by their Linux application ids. Their
    // accessibility trees accept edits they then ignore.
    static const std::set<std::string>& defaultKeyEventsFirst();
    // Terminal emulators known by their application id.
    static bool isTerminal(const std::optional<std::string>& appID);
    // Terminals that paste the clipboard with Ctrl+Shift+V. Other terminals
    // (xterm, rxvt) have no key for it: a paste chord would reach the shell.
    static bool terminalPastesClipboard(const std::optional<std::string>& appID);
    // Terminals that paste the primary selection with Shift+Insert and have
    // no key for the clipboard (xterm, rxvt).
    static bool terminalPastesPrimary(const std::optional<std::string>& appID);
    // Whether the application in this folder (the folder of its executable)
    // is built on Electron or the Chromium Embedded Framework.
    static bool isChromiumShell(const std::optional<std::filesystem::path>& appFolder);

    bool operator==(const InjectionPolicy&) const = default;
};

} // namespace typlark::engine
