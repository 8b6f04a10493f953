// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/InjectionPolicy.h"

#include <system_error>

#include "platform/Terminals.h"

namespace typlark::engine {

// Example with a threshold of 400: an app in keyEventsFirst gets {keyEvents, accessibility,
// pasteboard} for 10 graphemes and {pasteboard, keyEvents, accessibility} for 500. A length equal
// to the threshold counts as long.
std::vector<Strategy> InjectionPolicy::order(const std::optional<std::string>& appID, int length, bool terminal) const
{
    using enum Strategy;
    const bool isShort = length < pasteboardThreshold;
    // With no app id, only the `terminal` flag can mark a terminal; the override and list checks
    // need an id.
    if (!appID && terminal) {
        return {keyEvents, pasteboard, accessibility};
    }
    if (!appID) {
        return isShort ? std::vector{accessibility, keyEvents, pasteboard}
                       : std::vector{accessibility, pasteboard, keyEvents};
    }
    // An override comes before the terminal check, so it wins even in a terminal. The two other
    // strategies follow in the fixed order accessibility, keyEvents, pasteboard. Example: override
    // pasteboard gives {pasteboard, accessibility, keyEvents}.
    if (const auto found = overrides.find(*appID); found != overrides.end()) {
        std::vector<Strategy> out{found->second};
        for (const auto strategy : {accessibility, keyEvents, pasteboard}) {
            if (strategy != found->second) {
                out.push_back(strategy);
            }
        }
        return out;
    }
    // Terminals use the same order at any length, whether they are flagged by the caller or known
    // by their id.
    if (terminal || isTerminal(appID)) {
        return {keyEvents, pasteboard, accessibility};
    }
    if (keyEventsFirst.contains(*appID)) {
        return isShort ? std::vector{keyEvents, accessibility, pasteboard}
                       : std::vector{pasteboard, keyEvents, accessibility};
    }
    return isShort ? std::vector{accessibility, keyEvents, pasteboard}
                   : std::vector{accessibility, pasteboard, keyEvents};
}

const std::set<std::string>& InjectionPolicy::defaultKeyEventsFirst()
{
    // Built once, on first call. order reads the `keyEventsFirst` member, not this set.
    static const std::set<std::string> ids{
        // browsers
        "google-chrome",
        "google-chrome-unstable",
        "chromium",
        "com.brave.Browser",
        "brave-browser",
        "microsoft-edge",
        "vivaldi-stable",
        "firefox",
        "firefox-esr",
        "org.mozilla.firefox",
        // Electron chat, notes, design and editors
        "code",
        "com.visualstudio.code",
        "slack",
        "com.slack.Slack",
        "discord",
        "com.discordapp.Discord",
        "notion-app",
        "figma-linux",
        "io.github.Figma_Linux.figma_linux",
        "claude-desktop",
        // terminals
        "org.gnome.Terminal",
        "org.gnome.Console",
        "org.kde.konsole",
        "xterm",
        "kitty",
        "Alacritty",
        "org.wezfurlong.wezterm",
        "com.mitchellh.ghostty",
        "dev.warp.Warp",
        // JetBrains IDEs
        "jetbrains-idea",
        "jetbrains-idea-ce",
        "jetbrains-pycharm",
        "jetbrains-pycharm-ce",
        "jetbrains-webstorm",
    };
    return ids;
}

bool InjectionPolicy::isTerminal(const std::optional<std::string>& appID)
{
    // No app id is never a terminal; the same goes for the two paste checks below.
    return appID && platform::knownTerminal(*appID).has_value();
}

bool InjectionPolicy::terminalPastesPrimary(const std::optional<std::string>& appID)
{
    return appID && platform::knownTerminal(*appID) == platform::TerminalPaste::primaryOnly;
}

bool InjectionPolicy::terminalPastesClipboard(const std::optional<std::string>& appID)
{
    return appID && platform::knownTerminal(*appID) == platform::TerminalPaste::clipboard;
}

bool InjectionPolicy::isChromiumShell(const std::optional<std::filesystem::path>& appFolder)
{
    if (!appFolder) {
        return false;
    }
    // Electron links its framework into the executable; what it leaves
    // beside it is the resources archive. CEF ships libcef.so.
    std::error_code error;
    for (const char* marker : {"resources/electron.asar", "resources/app.asar", "libcef.so"}) {
        if (std::filesystem::exists(*appFolder / marker, error)) {
            return true;
        }
    }
    return false;
}

} // namespace typlark::engine
