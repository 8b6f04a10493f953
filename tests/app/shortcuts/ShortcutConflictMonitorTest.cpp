// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QSettings>

#include "../palette/LibraryFixture.h"
#include "QtPath.h"
#include "TempDir.h"
#include "app/shortcuts/ShortcutConflictMonitor.h"
#include "app/shortcuts/ShortcutStore.h"

using namespace typlark;
using namespace typlark::app;
using shortcuts::KeyCombo;
using shortcuts::ShortcutClaim;
using test::LibraryFixture;

namespace {

const KeyCombo kDefault = KeyCombo::searchDefault(); // Ctrl+Shift+Space
// The KeyCombo flag named control shows as Super and option shows as Alt, as these labels and the
// messages expected below bear out. The first fallback is where an untaken default gets moved.
const KeyCombo kFirstFallback(49, KeyCombo::control | KeyCombo::option); // Alt+Super+Space
const KeyCombo kSecondFallback(49, KeyCombo::control | KeyCombo::shift); // Shift+Super+Space

// Builds one desktop claim, by default an enabled one that comes from the owner app's own default.
// A test then only names the combo and owner, unless it needs a system or switched-off claim.
ShortcutClaim claim(KeyCombo combo, std::string owner, std::string label = "Quick Access",
                    ShortcutClaim::Source source = ShortcutClaim::Source::knownDefault, bool enabled = true)
{
    // Every claim gets the same second string field; no test here varies it.
    return {combo, std::move(owner), std::string("org.example"), std::move(label), source, enabled};
}

// Gives a monitor whose desktop scan never runs by itself: each scan request is queued, and the
// test decides when it finishes and which claims it reports. store, recorder, clock and messages()
// come from LibraryFixture.
struct MonitorFixture : LibraryFixture {
    test::TempDir dir;
    // Settings live in a fresh temporary ini file, so each fixture starts with nothing stored and
    // the search shortcut reads as its default.
    QSettings settings{test::qtPath(dir / "settings.ini"), QSettings::IniFormat};
    ShortcutStore shortcuts{settings};
    std::vector<ShortcutClaim> desktop;
    std::vector<std::function<void()>> scans; // finished by hand
    int menuRefreshes = 0;
    std::unique_ptr<ShortcutConflictMonitor> monitor;

    MonitorFixture()
    {
        ShortcutConflictMonitor::Hooks hooks;
        // runScan does not call done. It stores a closure that reads desktop only when run, so a
        // test may change desktop between the request and the finish.
        hooks.runScan = [this](std::function<void(std::vector<ShortcutClaim>)> done) {
            scans.push_back([this, done] { done(desktop); });
        };
        hooks.refreshMenuBar = [this] { ++menuRefreshes; };
        monitor = std::make_unique<ShortcutConflictMonitor>(store, recorder, shortcuts, clock, hooks);
    }

    // Runs queued scans oldest first until none remain, including any that a finished scan queues
    // itself, as the adopt after a move does.
    void finishScans()
    {
        while (!scans.empty()) {
            // The closure is copied out and erased before it runs, because running it may push
            // onto scans and invalidate a reference into the vector.
            auto next = scans.front();
            scans.erase(scans.begin());
            next();
        }
    }
};

} // namespace

// Only a default the user never chose is moved, the move writes exactly three log lines, and it
// happens once per library.
TEST(ShortcutConflictMonitor, MovesATakenDefaultOnceWithItsThreeLines)
{
    MonitorFixture f;
    f.desktop = {claim(kDefault, "1Password")};
    f.monitor->scan();
    f.monitor->scan(); // ignored while one runs
    // A single queued request shows the second scan() was dropped rather than queued behind the
    // first.
    ASSERT_EQ(f.scans.size(), 1u);
    // This scan is finished by hand rather than through finishScans, so the scan the move queues
    // stays pending for the check further down.
    f.scans.front()();
    f.scans.erase(f.scans.begin());

    EXPECT_EQ(f.messages(),
              (std::vector<std::string>{
                  "search shortcut changed to Alt+Super+Space to get out of the way of another app",
                  "search shortcut moved from Ctrl+Shift+Space to Alt+Super+Space before first use: Ctrl+Shift+Space "
                  "is already 1Password's Quick Access (from its default)",
                  "shortcut scan: 1 global shortcuts on this computer, none holding Alt+Super+Space",
              }));
    // The first fallback is chosen because desktop claims only the default.
    EXPECT_EQ(f.shortcuts.shortcut(ShortcutStore::searchSnippets), kFirstFallback);
    EXPECT_TRUE(f.store.settings().autoPickedShortcut);
    EXPECT_EQ(f.monitor->autoPickNote(),
              "[[Ctrl+Shift+Space]] was already taken by 1Password, so Search Snippets is on [[Alt+Super+Space]]. "
              "Change it here if you would rather have something else.");
    EXPECT_EQ(f.recorder.state().searchShortcut, "Alt+Super+Space");

    // The scan adopt started writes one more line.
    f.finishScans();
    EXPECT_EQ(f.messages().size(), 4u);
    EXPECT_EQ(f.messages().back(), "shortcut scan: 1 global shortcuts on this computer, none holding Alt+Super+Space");

    // Never twice per library, even when the new shortcut gets taken.
    f.shortcuts.setShortcut(ShortcutStore::searchSnippets, kDefault);
    // Setting and then removing the stored key puts the shortcut back on the default with nothing
    // stored, the same state that allowed the first move. autoPickedShortcut is still set, so this
    // scan must leave the shortcut alone.
    f.settings.remove(QString::fromStdString(ShortcutStore::key(ShortcutStore::searchSnippets)));
    f.monitor->scan();
    f.finishScans();
    EXPECT_EQ(f.shortcuts.shortcut(ShortcutStore::searchSnippets), kDefault);
    // The clash is still reported as a conflict even though no move happens.
    EXPECT_EQ(f.monitor->conflicts().size(), 1u);
}

// Two cases with no move. A stored shortcut counts as the user's choice even when it equals the
// default, and a default whose every suggestion is also claimed has nowhere to go.
TEST(ShortcutConflictMonitor, NoMoveWhenTheUserChoseOrEverythingIsTaken)
{
    {
        MonitorFixture f;
        f.shortcuts.setShortcut(ShortcutStore::searchSnippets, kDefault); // the user's own choice
        f.desktop = {claim(kDefault, "1Password")};
        f.monitor->scan();
        f.finishScans();
        EXPECT_EQ(f.shortcuts.shortcut(ShortcutStore::searchSnippets), kDefault);
        ASSERT_EQ(f.monitor->conflicts().size(), 1u);
        EXPECT_EQ(f.messages().back(),
                  "shortcut scan: Ctrl+Shift+Space is also 1Password's Quick Access (from its default)");
        EXPECT_EQ(f.recorder.state().shortcutConflicts, (std::vector<std::string>{"1Password: Quick Access"}));
    }
    {
        MonitorFixture f;
        f.desktop = {claim(kDefault, "1Password")};
        // Each suggested fallback gets an enabled system claim, so none is free.
        for (const auto& fallback : KeyCombo::suggestions())
            f.desktop.push_back(claim(fallback, "GNOME", "something", ShortcutClaim::Source::system));
        f.monitor->scan();
        f.finishScans();
        EXPECT_EQ(f.shortcuts.shortcut(ShortcutStore::searchSnippets), kDefault);
        EXPECT_FALSE(f.monitor->autoPickNote());
        EXPECT_FALSE(f.store.settings().autoPickedShortcut);
    }
}

// A dismissal stays with the combination it was made on: moving to another held combination shows
// that one's conflict, and moving back keeps the old one hidden.
TEST(ShortcutConflictMonitor, DismissIsTiedToTheCombination)
{
    MonitorFixture f;
    f.shortcuts.setShortcut(ShortcutStore::searchSnippets, kDefault);
    f.desktop = {claim(kDefault, "1Password"), claim(kSecondFallback, "GNOME", "Switch input source backward"),
                 claim(kFirstFallback, "GNOME", "off", ShortcutClaim::Source::system, false)};
    f.monitor->scan();
    f.finishScans();
    EXPECT_EQ(f.monitor->conflicts().size(), 1u);
    f.monitor->dismiss();
    EXPECT_TRUE(f.monitor->conflicts().empty());
    EXPECT_EQ(f.messages().back(), "shortcut conflict on Ctrl+Shift+Space dismissed");

    // A switched-off desktop shortcut is no conflict, so the first fallback is free.
    EXPECT_EQ(f.monitor->firstFreeFallback(), kFirstFallback);
    // The second fallback is held by an enabled GNOME claim, so this gives a new conflict that the
    // earlier dismissal does not cover.
    f.monitor->adopt(kSecondFallback);
    f.finishScans();
    EXPECT_EQ(f.monitor->conflicts().size(), 1u);
    // Back on the dismissed default, its conflict stays hidden.
    f.monitor->adopt(kDefault);
    f.finishScans();
    EXPECT_TRUE(f.monitor->conflicts().empty());

    // No shortcut: nothing clashes and dismiss does nothing.
    f.shortcuts.setShortcut(ShortcutStore::searchSnippets, std::nullopt);
    EXPECT_TRUE(f.monitor->conflicts().empty());
    // With nothing to dismiss, dismiss writes no log line, which the unchanged message count
    // shows.
    const auto before = f.messages().size();
    f.monitor->dismiss();
    EXPECT_EQ(f.messages().size(), before);
}
