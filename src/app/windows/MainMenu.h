// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class QMenuBar;
class QWidget;

namespace typlark::app {

// What the main menu's own commands do; an empty function leaves its item
// disabled (the controller is gone). Edit, window and full-screen commands
// act on the focused widget and the active window themselves.
struct MainMenuActions {
    std::function<bool()> expansionEnabled;
    std::function<void()> toggleExpansion;
    std::function<void()> about;
    std::function<void()> checkForUpdates;
    std::function<void()> settings;
    std::function<void()> newSnippet;
    std::function<void()> openEditor;
    std::function<void()> importSnippets;
    std::function<void()> exportSnippets;
    std::function<void()> newGroup;
    std::function<void()> findReplace;
    std::function<void()> statistics;
    std::function<void()> suggestions;
    std::function<void()> searchSnippets;
    std::function<void()> expansionLog;
    std::function<void()> help;
    std::function<void()> website;
    std::function<void()> quit;
};

// The application's main menu. Linux has no global menu bar, so each main
// window (the editor and the like) carries one as its own menu bar.
class MainMenu {
public:
    static QMenuBar* build(const MainMenuActions& actions, QWidget* parent = nullptr);
    // The pause item's title for the current switch.
    static const char* expansionTitle(bool enabled);
};

} // namespace typlark::app
