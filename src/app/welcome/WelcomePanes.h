// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "app/welcome/WelcomeView.h"

namespace typlark::app {

// The five steps' panes; each reads the state and the hooks and keeps
// nothing of its own.
WelcomePaneView* makeWelcomePaneOne(WelcomeState& state, const WelcomeHooks& hooks);
WelcomePaneView* makeWelcomePermissions(WelcomeState& state, const WelcomeHooks& hooks);
WelcomePaneView* makeWelcomeTryIt(WelcomeState& state, const WelcomeHooks& hooks);
WelcomePaneView* makeWelcomeStarters(WelcomeState& state, const WelcomeHooks& hooks);
WelcomePaneView* makeWelcomeDone(WelcomeState& state, const WelcomeHooks& hooks);

// Texts of the last step.
struct WelcomeDoneTexts {
    // The text with Markdown's special characters escaped, so it shows as
    // written inside linked text.
    static QString escaped(const QString& text);
    // The applications whose shortcuts clash with Search Snippets, each
    // once, first seen first.
    static std::vector<std::string> shortcutOwners(const ShortcutConflictMonitor* monitor);
    // The first place's detail on a desktop without a tray.
    static QString noTrayDetail();
};

} // namespace typlark::app
