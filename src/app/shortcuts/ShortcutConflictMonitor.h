// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/Date.h"
#include "core/LifetimeGuard.h"
#include "core/Signal.h"
#include "shortcuts/ShortcutClaim.h"

namespace typlark::core {
class FlightRecorder;
class SnippetStore;
} // namespace typlark::core

namespace typlark::app {

class ShortcutStore;

// Watches the Search Snippets shortcut for clashes with shortcuts the
// desktop and other applications hold: scans in the background, offers a
// free fallback (adopt) or silence (dismiss), and once per library, before
// the user ever chose a shortcut, moves a default that is already taken onto
// the first free fallback and leaves a note saying so. GUI thread only.
class ShortcutConflictMonitor {
public:
    struct Hooks {
        // Runs the scan off the GUI thread and hands its claims back on it.
        std::function<void(std::function<void(std::vector<shortcuts::ShortcutClaim>)> done)> runScan;
        // Applies the menu-bar state to the tray and the diagnostic state.
        std::function<void()> refreshMenuBar;
    };

    static constexpr const char* ownID = "com.fernquist.typlark";

    ShortcutConflictMonitor(core::SnippetStore& store, core::FlightRecorder& recorder, ShortcutStore& shortcuts,
                            const core::Clock& clock, Hooks hooks);

    void scan();
    std::vector<shortcuts::ShortcutClaim> conflicts() const;
    void adopt(const shortcuts::KeyCombo& combo);
    void dismiss();
    // The first fallback nobody holds.
    std::optional<shortcuts::KeyCombo> firstFreeFallback() const;

    const std::vector<shortcuts::ShortcutClaim>& claims() const { return m_claims; }
    bool scanning() const { return m_scanning; }
    const std::optional<core::Date>& lastScan() const { return m_lastScan; }
    const std::optional<std::string>& autoPickNote() const { return m_autoPickNote; }

    // After any of the above changed.
    core::Signal<> changed;

private:
    void finish(std::vector<shortcuts::ShortcutClaim> claims);
    void moveOffATakenDefault();
    std::optional<shortcuts::KeyCombo> current() const;

    core::SnippetStore& m_store;
    core::FlightRecorder& m_recorder;
    ShortcutStore& m_shortcuts;
    const core::Clock& m_clock;
    Hooks m_hooks;
    std::vector<shortcuts::ShortcutClaim> m_claims;
    bool m_scanning = false;
    std::optional<core::Date> m_lastScan;
    std::optional<std::string> m_autoPickNote;
    core::LifetimeGuard m_guard;
};

} // namespace typlark::app
