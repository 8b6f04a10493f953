// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/welcome/WelcomeState.h"

#include <algorithm>

#include "app/permissions/PermissionState.h"
#include "app/welcome/ListText.h"
#include "core/Clock.h"
#include "core/FlightRecorder.h"
#include "core/SampleLibrary.h"
#include "core/SnippetStore.h"

namespace typlark::app {

// Keeps the welcome window's model: the step shown, the sample snippets that can be deleted and
// put back, the other expander's state, and the autostart entry. The constructor and refresh()
// fetch the starters and the rest from SampleStarter. panes() shows the samples step only while
// either list has entries, so a refresh can drop that step and send the window back to the first
// one. Every step change goes through setPane(), which saves the step number in the store's
// settings. Deletions note each snippet's place with locate() before removing it, undos hand those
// notes to putBack(), and the mutators publish changed once what the window shows has moved.
std::optional<WelcomePane> welcomePaneFromRaw(std::int64_t raw)
{
    // Only 0 through 4 name a step, as the enum numbers them; a saved value such as 7 or -1 gives
    // no step.
    if (raw < 0 || raw > 4) {
        return std::nullopt;
    }
    return static_cast<WelcomePane>(raw);
}

std::string welcomePaneTitle(WelcomePane pane)
{
    switch (pane) {
    case WelcomePane::welcome:
        return "Welcome";
    case WelcomePane::permissions:
        return "Permissions";
    case WelcomePane::tryIt:
        return "Try It";
    case WelcomePane::starters:
        return "Samples";
    case WelcomePane::done:
        return "Done";
    }
    // Reached only for a value outside the named cases, which gets an empty title.
    return {};
}

WelcomeState::WelcomeState(Services services)
    : m_services(std::move(services))
    , m_tryIt(m_services.store, m_services.recorder, m_services.clock, m_services.tryIt)
{
    m_starters = SampleStarter::find(m_services.store, m_services.samples, m_services.clock.now());
    m_rest = SampleStarter::findRest(m_services.store, m_services.samples, m_services.clock.now());
}

std::vector<WelcomePane> WelcomeState::panes() const
{
    std::vector<WelcomePane> shown{WelcomePane::welcome, WelcomePane::permissions, WelcomePane::tryIt};
    // With both lists empty the steps are welcome, permissions, try it and done: four, not five.
    if (!m_starters.empty() || !m_rest.empty()) {
        shown.push_back(WelcomePane::starters);
    }
    shown.push_back(WelcomePane::done);
    return shown;
}

bool WelcomeState::permissionsSatisfied() const
{
    // With no permission state supplied, every permission counts as granted.
    return !m_services.permissions || m_services.permissions->allSatisfied();
}

std::string WelcomeState::competitorName() const
{
    return m_services.competitorName ? m_services.competitorName() : std::string();
}

bool WelcomeState::offersEspansoImport() const
{
    // Either is enough: the background lookup found the match files, or the running expander's
    // name is that one.
    return m_espansoFound || competitorName() == "Espanso";
}

void WelcomeState::refresh()
{
    // One clock reading serves both lookups, so starters and rest are judged at the same moment.
    const auto now = m_services.clock.now();
    m_starters = SampleStarter::find(m_services.store, m_services.samples, now);
    m_rest = SampleStarter::findRest(m_services.store, m_services.samples, now);
    // A fresh rest list makes earlier Delete All records stale, so that undo is dropped.
    m_restDeleted = false;
    m_restRemovals.clear();
    m_tryIt.rebuild();
    const auto shown = panes();
    // A saved step that is no longer shown, such as the samples step after every sample went,
    // falls back to the first step, and that is saved.
    if (std::find(shown.begin(), shown.end(), m_pane) == shown.end()) {
        setPane(WelcomePane::welcome);
    }
    refreshLoginItem();
    changed.publish();
    if (m_services.findEspanso) {
        // The answer arrives later; the guard's wrap keeps it from reaching this state once it is
        // gone, and it publishes only when the answer differs.
        m_services.findEspanso(m_guard.wrap([this](bool found) {
            if (found == m_espansoFound) {
                return;
            }
            m_espansoFound = found;
            changed.publish();
        }));
    }
}

void WelcomeState::setPane(WelcomePane pane)
{
    m_pane = pane;
    const auto raw = static_cast<std::int64_t>(pane);
    // Settings are edited only when the saved step differs, so setting the same step again writes
    // nothing.
    if (m_services.store.settings().welcomeStep != raw) {
        m_services.store.editSettings([raw](core::Settings& settings) { settings.welcomeStep = raw; });
    }
}

void WelcomeState::go(WelcomePane pane)
{
    const auto shown = panes();
    // Steps not in panes() are ignored, and choosing the step already shown neither saves nor
    // publishes.
    if (std::find(shown.begin(), shown.end(), pane) == shown.end()) {
        return;
    }
    if (pane == m_pane) {
        return;
    }
    setPane(pane);
    changed.publish();
}

void WelcomeState::move(int steps)
{
    const auto shown = panes();
    const auto at = std::find(shown.begin(), shown.end(), m_pane);
    // A current step missing from panes() counts as index 0. With five steps and the current at
    // index 1, move(-3) clamps to 0 and move(10) to 4.
    const int index = at == shown.end() ? 0 : static_cast<int>(at - shown.begin());
    const int target = std::clamp(index + steps, 0, static_cast<int>(shown.size()) - 1);
    go(shown[static_cast<std::size_t>(target)]);
}

void WelcomeState::refreshLoginItem()
{
    // An unset query counts as off; changed is published only when the answer moved.
    const bool enabled = m_services.loginEnabled && m_services.loginEnabled();
    if (enabled != m_loginEnabled) {
        m_loginEnabled = enabled;
        changed.publish();
    }
}

void WelcomeState::setLoginItem(bool on)
{
    std::optional<std::string> failure;
    if (m_services.setLogin) {
        failure = m_services.setLogin(on);
    } else {
        // Without a setter the change counts as failed, so the error reads "Could not change the
        // autostart entry: there is no autostart folder."
        failure = "there is no autostart folder.";
    }
    if (failure) {
        m_loginError = "Could not change the autostart entry: " + *failure;
    } else {
        m_loginError.reset();
        m_services.recorder.record(core::FlightKind::menu,
                                   on ? "launch at login on (welcome)" : "launch at login off (welcome)");
    }
    // Read back from the system rather than taken from on, so after a failure the switch shows
    // what really holds; changed is published either way so the error text shows.
    m_loginEnabled = m_services.loginEnabled && m_services.loginEnabled();
    changed.publish();
}

std::optional<SampleStarter::Removal> WelcomeState::locate(const core::Uuid& id) const
{
    // The snippet as the library holds it now, so an edit made since the
    // window opened comes back with an undo.
    const auto group = m_services.store.groupContaining(id);
    if (!group) {
        return std::nullopt;
    }
    const auto at = std::find_if(group->snippets.begin(), group->snippets.end(),
                                 [&id](const core::Snippet& s) { return s.id == id; });
    // The snippet, its group's id and its position there let putBack reinsert it at the same
    // place.
    return SampleStarter::Removal{*at, group->id, static_cast<std::size_t>(at - group->snippets.begin())};
}

std::optional<SampleStarter::Removal> WelcomeState::removeFromStore(const core::Uuid& id)
{
    // An id in no group removes nothing, and the empty result leaves nothing to undo.
    auto removal = locate(id);
    if (removal) {
        m_services.store.removeSnippet(id);
    }
    return removal;
}

bool WelcomeState::putBack(const SampleStarter::Removal& removal)
{
    auto& store = m_services.store;
    // A snippet whose id the store already holds is not added twice; false keeps the caller's undo
    // record.
    if (store.snippet(removal.snippet.id)) {
        return false;
    }
    if (auto group = store.group(removal.groupID); group && !group->readOnly) {
        // The index is clamped to the group's size now: if the group shrank to 2 snippets, a saved
        // index of 4 inserts at position 2, the end.
        const auto at = std::min(removal.index, group->snippets.size());
        group->snippets.insert(group->snippets.begin() + static_cast<std::ptrdiff_t>(at), removal.snippet);
        store.update(std::move(*group));
        return true;
    }
    // Its group is gone: the first group the user can write to, as the
    // editor's undo does.
    for (const auto& group : store.orderedGroups()) {
        if (!group.readOnly) {
            store.add(removal.snippet, group.id);
            return true;
        }
    }
    return false;
}

void WelcomeState::deleteStarter(const core::Uuid& id)
{
    const auto entry = std::find_if(m_starters.begin(), m_starters.end(),
                                    [&id](const SampleStarter& s) { return s.id() == id; });
    // Unknown ids and starters already deleted are ignored, so a second click deletes nothing
    // more.
    if (entry == m_starters.end() || entry->deleted) {
        return;
    }
    entry->removal = removeFromStore(id);
    // Marked deleted even when the store held no such snippet; with no removal, undoStarter leaves
    // it so.
    entry->deleted = true;
    if (entry->removal) {
        m_services.recorder.record(core::FlightKind::store,
                                   "welcome: deleted the starter snippet " + entry->removal->snippet.displayLabel());
    }
    changed.publish();
}

void WelcomeState::undoStarter(const core::Uuid& id)
{
    const auto entry = std::find_if(m_starters.begin(), m_starters.end(),
                                    [&id](const SampleStarter& s) { return s.id() == id; });
    if (entry == m_starters.end() || !entry->deleted || !entry->removal) {
        return;
    }
    // A failed put-back leaves the entry deleted with its removal, so the undo can be tried again.
    if (!putBack(*entry->removal)) {
        return;
    }
    m_services.recorder.record(core::FlightKind::store,
                               "welcome: put the starter snippet " + entry->removal->snippet.displayLabel() + " back");
    entry->deleted = false;
    entry->removal.reset();
    changed.publish();
}

void WelcomeState::deleteRest()
{
    // A second Delete All before a refresh or an undo does nothing.
    if (m_restDeleted || m_rest.empty()) {
        return;
    }
    // Every place is read before anything goes, so the undo can put each
    // back where it stood.
    m_restRemovals.clear();
    std::vector<core::Uuid> ids;
    for (const auto& entry : m_rest) {
        // Entries already gone from the store are skipped, so there may be fewer records than
        // entries.
        if (auto removal = locate(entry.id())) {
            ids.push_back(entry.id());
            m_restRemovals.push_back(std::move(*removal));
        }
    }
    m_services.store.removeSnippets(ids);
    m_restDeleted = true;
    if (!m_restRemovals.empty()) {
        m_services.recorder.record(core::FlightKind::store,
                                   "welcome: deleted the rest of the sample library ("
                                       + std::to_string(m_restRemovals.size()) + " snippets)");
    }
    changed.publish();
}

void WelcomeState::undoRest()
{
    if (!m_restDeleted || m_restRemovals.empty()) {
        return;
    }
    // Lowest places first, so snippets of one group land where they were.
    auto removals = m_restRemovals;
    // Stable, so equal indices keep their order. With removals at 2 and 0 in one group, 0 goes in
    // first and 2 then lands behind it, as before.
    std::stable_sort(
        removals.begin(), removals.end(),
        [](const SampleStarter::Removal& a, const SampleStarter::Removal& b) { return a.index < b.index; });
    int restored = 0;
    for (const auto& removal : removals) {
        restored += putBack(removal) ? 1 : 0;
    }
    // When nothing came back, the records and the deleted flag stay, so Undo remains.
    if (restored == 0) {
        return;
    }
    m_services.recorder.record(core::FlightKind::store, "welcome: put the rest of the sample library back");
    m_restRemovals.clear();
    m_restDeleted = false;
    changed.publish();
}

std::string WelcomeState::restGroups() const
{
    std::vector<std::string> names;
    for (const auto& entry : m_rest) {
        // Each group name is kept once, in the order the rest first lists it.
        if (std::find(names.begin(), names.end(), entry.groupName) == names.end()) {
            names.push_back(entry.groupName);
        }
    }
    return joinedList(names);
}

} // namespace typlark::app
