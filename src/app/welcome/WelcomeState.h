// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/welcome/SampleStarter.h"
#include "app/welcome/TryItModel.h"
#include "core/LifetimeGuard.h"
#include "core/Signal.h"

namespace typlark::core {
class Clock;
class FlightRecorder;
class SampleLibrary;
class SnippetStore;
} // namespace typlark::core

namespace typlark::app {

class PermissionState;

// The five steps of the welcome window; the numbers are the saved
// "welcomeStep".
enum class WelcomePane { welcome = 0, permissions = 1, tryIt = 2, starters = 3, done = 4 };

std::optional<WelcomePane> welcomePaneFromRaw(std::int64_t raw);
// "Welcome", "Permissions", "Try It", "Samples", "Done".
std::string welcomePaneTitle(WelcomePane pane);

// The welcome window's model: the step shown, the try-it model, the sample
// snippets offered on the samples step, whether Espanso's snippets are
// here to import, and the autostart entry. Widget-free; GUI thread only.
class WelcomeState {
public:
    struct Services {
        core::SnippetStore& store;
        core::FlightRecorder& recorder;
        const core::Clock& clock;
        const core::SampleLibrary& samples;
        // None counts every permission as granted.
        PermissionState* permissions = nullptr;
        TryItModel::Hooks tryIt;
        // The XDG autostart entry: whether it is on, and turning it on or
        // off (the sentence says why that failed).
        std::function<bool()> loginEnabled;
        std::function<std::optional<std::string>(bool on)> setLogin;
        // The other text expander running now ("Espanso"), empty when none.
        std::function<std::string()> competitorName;
        // Looks again whether another expander runs.
        std::function<void()> recheckCompetitor;
        // Looks for Espanso match files off the GUI thread and hands the
        // answer back on it.
        std::function<void(std::function<void(bool found)> done)> findEspanso;
    };

    explicit WelcomeState(Services services);
    WelcomeState(const WelcomeState&) = delete;
    WelcomeState& operator=(const WelcomeState&) = delete;

    WelcomePane pane() const { return m_pane; }
    // The steps shown: all but the samples step when no sample is left.
    std::vector<WelcomePane> panes() const;
    TryItModel& tryIt() { return m_tryIt; }
    const TryItModel& tryIt() const { return m_tryIt; }
    const std::vector<SampleStarter>& starters() const { return m_starters; }
    const std::vector<SampleStarter>& rest() const { return m_rest; }
    bool restDeleted() const { return m_restDeleted; }
    // Delete All removed something that Undo can put back.
    bool restUndoable() const { return !m_restRemovals.empty(); }
    bool espansoFound() const { return m_espansoFound; }
    // The import row shows: Espanso runs, or its match files are here.
    bool offersEspansoImport() const;
    bool loginEnabled() const { return m_loginEnabled; }
    const std::optional<std::string>& loginError() const { return m_loginError; }
    bool permissionsSatisfied() const;
    PermissionState* permissions() const { return m_services.permissions; }
    std::string competitorName() const;
    const Services& services() const { return m_services; }

    // Before the window shows: the samples, the matcher, the step, the
    // autostart entry, and a look for Espanso's files.
    void refresh();
    // Shows the step when it is one of panes(), and saves it.
    void go(WelcomePane pane);
    // Steps through panes(), clamped at both ends.
    void move(int steps);
    void setLoginItem(bool on);
    void refreshLoginItem();

    // The samples step. Each records what it did in the flight log.
    void deleteStarter(const core::Uuid& id);
    void undoStarter(const core::Uuid& id);
    void deleteRest();
    void undoRest();
    // The names of the groups holding the rest, each once, as a list.
    std::string restGroups() const;

    // After anything shown changed.
    core::Signal<> changed;

private:
    void setPane(WelcomePane pane);
    std::optional<SampleStarter::Removal> locate(const core::Uuid& id) const;
    std::optional<SampleStarter::Removal> removeFromStore(const core::Uuid& id);
    bool putBack(const SampleStarter::Removal& removal);

    Services m_services;
    WelcomePane m_pane = WelcomePane::welcome;
    TryItModel m_tryIt;
    std::vector<SampleStarter> m_starters;
    std::vector<SampleStarter> m_rest;
    bool m_restDeleted = false;
    // What Delete All removed, for its undo.
    std::vector<SampleStarter::Removal> m_restRemovals;
    bool m_espansoFound = false;
    bool m_loginEnabled = false;
    std::optional<std::string> m_loginError;
    // The Espanso lookup answers later: the state may be gone by then.
    core::LifetimeGuard m_guard;
};

} // namespace typlark::app
