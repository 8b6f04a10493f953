// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shortcuts/ShortcutConflictMonitor.h"

#include <algorithm>

#include "app/shortcuts/ShortcutStore.h"
#include "core/FlightRecorder.h"
#include "core/SnippetStore.h"
#include "shortcuts/ShortcutScanner.h"

namespace typlark::app {

using shortcuts::KeyCombo;
using shortcuts::ShortcutClaim;
using shortcuts::ShortcutScanner::conflicts;

namespace {

// Joins the claims' sentences with ", ": two claims give "A, B", and an empty list gives an empty
// string.
std::string sentences(const std::vector<ShortcutClaim>& claims)
{
    std::string out;
    for (const auto& claim : claims) {
        if (!out.empty())
            out += ", ";
        out += claim.sentence();
    }
    return out;
}

} // namespace

ShortcutConflictMonitor::ShortcutConflictMonitor(core::SnippetStore& store, core::FlightRecorder& recorder,
                                                 ShortcutStore& shortcuts, const core::Clock& clock, Hooks hooks)
    : m_store(store)
    , m_recorder(recorder)
    , m_shortcuts(shortcuts)
    , m_clock(clock)
    , m_hooks(std::move(hooks))
{
}

// The shortcut currently in effect for Search Snippets according to ShortcutStore, or none when it
// has none.
std::optional<KeyCombo> ShortcutConflictMonitor::current() const
{
    return m_shortcuts.shortcut(ShortcutStore::searchSnippets);
}

// A call made while a scan is running is ignored. Listeners are told before the scan starts so
// they can show that it is running; with no runScan hook, finish() runs at once with no claims, so
// the monitor still leaves the scanning state.
void ShortcutConflictMonitor::scan()
{
    if (m_scanning)
        return;
    m_scanning = true;
    changed.publish();
    if (!m_hooks.runScan) {
        finish({});
        return;
    }
    // The token lets the callback see whether the monitor was destroyed before the scan came back;
    // in that case the claims are dropped and finish() is not called.
    const auto alive = m_guard.token();
    m_hooks.runScan([this, alive](std::vector<ShortcutClaim> claims) {
        if (alive.alive())
            finish(std::move(claims));
    });
}

// Returns nothing when no shortcut is set, or when this combo's display text is on the dismissed
// list; dismissals are matched by text, so switching to another combo brings its conflicts back.
std::vector<ShortcutClaim> ShortcutConflictMonitor::conflicts() const
{
    const auto combo = current();
    if (!combo)
        return {};
    const auto& dismissed = m_store.settings().dismissedShortcutConflicts;
    if (std::find(dismissed.begin(), dismissed.end(), combo->display()) != dismissed.end())
        return {};
    return shortcuts::ShortcutScanner::conflicts(*combo, m_claims, ownID);
}

// Checks KeyCombo::suggestions() against the claims from the latest finished scan, passing ownID
// along to the scanner.
std::optional<KeyCombo> ShortcutConflictMonitor::firstFreeFallback() const
{
    return shortcuts::ShortcutScanner::firstFree(KeyCombo::suggestions(), m_claims, ownID);
}

// Claims are stored and scanning cleared before moveOffATakenDefault(), which may adopt a fallback
// and start a fresh scan; the conflicts, log and diagnostics below then describe the new shortcut
// against these claims.
void ShortcutConflictMonitor::finish(std::vector<ShortcutClaim> claims)
{
    m_claims = std::move(claims);
    m_scanning = false;
    m_lastScan = m_clock.now();
    moveOffATakenDefault();

    const auto found = conflicts();
    const auto combo = current();
    const std::string shown = combo ? combo->display() : std::string();
    // With no conflicts and 12 claims, the message reads "shortcut scan: 12 global shortcuts on
    // this computer, none holding " followed by the shortcut, or by "ours" when none is set.
    const std::string message = !found.empty() ? "shortcut scan: " + shown + " is also " + sentences(found)
                                               : "shortcut scan: " + std::to_string(m_claims.size())
            + " global shortcuts on this computer, none holding " + (combo ? shown : std::string("ours"));
    m_recorder.record(core::FlightKind::menu, message,
                      {{"shortcut", shown},
                       {"conflicts", static_cast<double>(found.size())},
                       {"scanned", static_cast<double>(m_claims.size())}});
    // The diagnostic list is cleared and refilled with one "owner: label" entry per conflict, so
    // it never keeps entries from an earlier scan.
    m_recorder.update([&](core::DiagnosticState& state) {
        state.searchShortcut = shown;
        state.shortcutConflicts.clear();
        for (const auto& claim : found)
            state.shortcutConflicts.push_back(claim.owner + ": " + claim.label);
    });
    if (m_hooks.refreshMenuBar)
        m_hooks.refreshMenuBar();
    changed.publish();
}

// Stores the combo as the Search Snippets shortcut and rescans, so conflicts are recomputed for
// it; once stored, moveOffATakenDefault() no longer moves it.
void ShortcutConflictMonitor::adopt(const KeyCombo& combo)
{
    m_shortcuts.setShortcut(ShortcutStore::searchSnippets, combo);
    m_recorder.record(core::FlightKind::menu,
                      "search shortcut changed to " + combo.display() + " to get out of the way of another app");
    scan();
}

// Does nothing when no shortcut is set or its text is already dismissed, so the list gets no
// duplicates and nothing extra is logged or published.
void ShortcutConflictMonitor::dismiss()
{
    const auto combo = current();
    if (!combo)
        return;
    const std::string shown = combo->display();
    const auto& dismissed = m_store.settings().dismissedShortcutConflicts;
    if (std::find(dismissed.begin(), dismissed.end(), shown) != dismissed.end())
        return;
    m_store.editSettings([&](core::Settings& s) { s.dismissedShortcutConflicts.push_back(shown); });
    m_recorder.record(core::FlightKind::menu, "shortcut conflict on " + shown + " dismissed");
    if (m_hooks.refreshMenuBar)
        m_hooks.refreshMenuBar();
    changed.publish();
}

// Moves the shortcut only when all of these hold: no auto-pick has happened before, the user never
// stored a shortcut, one is in effect, it conflicts with a claim, and a free fallback exists.
void ShortcutConflictMonitor::moveOffATakenDefault()
{
    if (m_store.settings().autoPickedShortcut)
        return;
    if (m_shortcuts.isStored(ShortcutStore::searchSnippets))
        return;
    const auto old = current();
    if (!old)
        return;
    if (shortcuts::ShortcutScanner::conflicts(*old, m_claims, ownID).empty())
        return;
    const auto fresh = firstFreeFallback();
    if (!fresh)
        return;

    // The flag is set before adopt(), because adopt() rescans, and with no runScan hook finish()
    // runs again at once and re-enters here; the flag makes that nested call return early.
    m_store.editSettings([](core::Settings& s) { s.autoPickedShortcut = true; });
    // Computed before adopt(), since afterwards current() is the new combo; it has the same inputs
    // as the check above, so it is non-empty and taken.front() exists.
    const auto taken = shortcuts::ShortcutScanner::conflicts(*old, m_claims, ownID);
    adopt(*fresh);
    m_recorder.record(core::FlightKind::menu,
                      "search shortcut moved from " + old->display() + " to " + fresh->display()
                          + " before first use: " + old->display() + " is already " + sentences(taken),
                      {{"from", old->display()}, {"to", fresh->display()}});
    // The note names only the first conflicting owner; it stays set and is never cleared.
    m_autoPickNote = "[[" + old->display() + "]] was already taken by " + taken.front().owner
        + ", so Search Snippets is on [[" + fresh->display()
        + "]]. Change it here if you would rather have "
          "something else.";
}

} // namespace typlark::app
