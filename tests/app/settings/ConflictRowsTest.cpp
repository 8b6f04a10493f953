// SPDX-License-Identifier: GPL-3.0-or-later
// The rows under the Search Snippets recorder, over the real conflict
// monitor with a scan finished by hand.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QSettings>

#include "QtPath.h"
#include "SettingsFixture.h"
#include "TempDir.h"
#include "app/settings/GeneralPane.h"
#include "app/settings/SearchShortcutSlot.h"
#include "app/settings/ShortcutConflictRows.h"
#include "app/shortcuts/ShortcutConflictMonitor.h"
#include "app/shortcuts/ShortcutField.h"
#include "app/shortcuts/ShortcutStore.h"
#include "ui/TokenLabel.h"

using namespace typlark;
using namespace typlark::app;
using shortcuts::KeyCombo;
using shortcuts::ShortcutClaim;

namespace {

// Each call here yields the same combination; `claim` and the tests compare against this copy.
const KeyCombo kDefault = KeyCombo::searchDefault(); // Ctrl+Shift+Space

// Builds a claim with a fixed "org.example" field and the knownDefault source, so tests only name
// the combination and owner, and sometimes a label or a disabled state.
ShortcutClaim claim(KeyCombo combo, std::string owner, std::string label = "Quick Access", bool enabled = true)
{
    return {combo,  std::move(owner), std::string("org.example"), std::move(label), ShortcutClaim::Source::knownDefault,
            enabled};
}

// The monitor never scans the desktop here: each scan it asks for is queued in `scans`, and
// `finishScans` answers it with the `desktop` list. The list is read when the queued closure runs,
// not when it is queued, so a test may fill `desktop` after `scan()` as long as it does so before
// `finishScans`.
struct RowsFixture : test::SettingsFixture {
    const test::TempDir qdir;
    QSettings qsettings{test::qtPath(qdir / "settings.ini"), QSettings::IniFormat};
    ShortcutStore shortcuts{qsettings};
    std::vector<ShortcutClaim> desktop;
    std::vector<std::function<void()>> scans;
    std::unique_ptr<ShortcutConflictMonitor> monitor;

    RowsFixture()
    {
        // Set before the monitor exists, so its first scan is judged against the default
        // combination.
        shortcuts.setShortcut(ShortcutStore::searchSnippets, kDefault);
        ShortcutConflictMonitor::Hooks hooks;
        // `done` is captured by value because the closure outlives this call and runs later, from
        // `finishScans`.
        hooks.runScan = [this](std::function<void(std::vector<ShortcutClaim>)> done) {
            scans.push_back([this, done] { done(desktop); });
        };
        // `store`, `recorder` and `clock` come from the base fixture.
        monitor = std::make_unique<ShortcutConflictMonitor>(store, recorder, shortcuts, clock, hooks);
    }
    void finishScans()
    {
        // Drains in first-in first-out order and re-checks the queue each pass, so a scan queued
        // by a callback (adopting a fallback queues one) is finished in the same call. The front
        // is copied and erased before it runs, so a push from inside `next()` cannot invalidate
        // the closure that is running.
        while (!scans.empty()) {
            auto next = scans.front();
            scans.erase(scans.begin());
            next();
        }
    }
    // A null monitor is allowed; the fixed size gives the rows room to lay out before any
    // screenshot or lookup.
    std::unique_ptr<ShortcutConflictRows> rows(ShortcutConflictMonitor* m)
    {
        auto made = std::make_unique<ShortcutConflictRows>(m, shortcuts, store, InAppLinkHandler());
        made->resize(700, 300);
        return made;
    }
};

// Returns the first descendant with that object name that is not hidden. A hidden widget of that
// name reads as absent, which is how tests check that a warning has gone.
QWidget* child(QWidget& root, const QString& name)
{
    for (auto* w : root.findChildren<QWidget*>(name)) {
        if (!w->isHidden()) {
            return w;
        }
    }
    return nullptr;
}

QAbstractButton* button(QWidget& root, const QString& name)
{
    // Null both when no visible widget has the name and when the one found is not a button.
    return dynamic_cast<QAbstractButton*>(child(root, name));
}

// Only widgets that are not hidden are counted.
int count(QWidget& root, const QString& name)
{
    int n = 0;
    for (auto* w : root.findChildren<QWidget*>(name)) {
        n += w->isHidden() ? 0 : 1;
    }
    return n;
}

// Reads the accessible name, not the label text. The expected strings carry `[[...]]` around the
// combination, which the accessible name keeps. The result is an empty QString when no status
// widget is visible.
QString statusText(QWidget& root)
{
    auto* text = child(root, QStringLiteral("status-text"));
    return text ? text->accessibleName() : QString();
}

// Flattens each claim to "owner/label" so the order of a list can be compared in one assertion.
std::vector<std::string> owners(const std::vector<ShortcutClaim>& claims)
{
    std::vector<std::string> out;
    for (const auto& c : claims) {
        out.push_back(c.owner + "/" + c.label);
    }
    return out;
}

} // namespace

TEST(ShortcutConflictRows, NoMonitorShowsNothingAndScansNothing)
{
    RowsFixture f;
    auto rows = f.rows(nullptr);
    rows->show();
    QCoreApplication::processEvents();
    // Without a monitor the rows build no child widgets at all and queue no scan.
    EXPECT_EQ(rows->findChildren<QWidget*>().size(), 0u);
    EXPECT_TRUE(f.scans.empty());
}

TEST(ShortcutConflictRows, StatusFollowsTheScan)
{
    RowsFixture f;
    auto rows = f.rows(f.monitor.get());
    rows->show(); // the first showing asks for the first scan
    QCoreApplication::processEvents();
    ASSERT_EQ(f.scans.size(), 1u);
    EXPECT_EQ(statusText(*rows), QStringLiteral("Checking what else on this computer uses this shortcut…"));
    // Re-checking stays disabled while a scan is pending.
    EXPECT_FALSE(button(*rows, QStringLiteral("re-check"))->isEnabled());

    f.finishScans();
    QCoreApplication::processEvents();
    EXPECT_EQ(statusText(*rows), QStringLiteral("Nothing else on this computer claims [[Ctrl+Shift+Space]]."));
    EXPECT_TRUE(button(*rows, QStringLiteral("re-check"))->isEnabled());

    // A later showing starts no scan of its own.
    rows->hide();
    rows->show();
    EXPECT_TRUE(f.scans.empty());
    // A second set of rows over the same monitor also queues nothing, so the first scan is asked
    // for once per monitor, not once per widget.
    auto again = f.rows(f.monitor.get());
    again->show();
    EXPECT_TRUE(f.scans.empty());

    // With the shortcut cleared, the status changes without a new scan.
    f.shortcuts.setShortcut(ShortcutStore::searchSnippets, std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(statusText(*rows), QStringLiteral("Nothing else on this computer claims it."));
}

TEST(ShortcutConflictRows, WarningOffersTheFirstFreeFallbackAndKeepIt)
{
    RowsFixture f;
    // The default and the first suggestion are both taken, so the first free fallback is the
    // second suggestion.
    f.desktop = {claim(kDefault, "1Password"), claim(KeyCombo::suggestions().front(), "Albert", "Launcher")};
    auto rows = f.rows(f.monitor.get());
    f.monitor->scan();
    f.finishScans();
    QCoreApplication::processEvents();
    ASSERT_NE(child(*rows, QStringLiteral("conflict-warning")), nullptr);
    EXPECT_EQ(count(*rows, QStringLiteral("conflict")), 1);
    auto* use = button(*rows, QStringLiteral("use"));
    ASSERT_NE(use, nullptr);
    const KeyCombo second = KeyCombo::suggestions().at(1);
    EXPECT_EQ(use->accessibleName(), QStringLiteral("Use ") + QString::fromStdString(second.display()));

    // Adopting stores the fallback at once and queues exactly one fresh scan.
    use->click();
    EXPECT_EQ(f.shortcuts.shortcut(ShortcutStore::searchSnippets), second);
    ASSERT_EQ(f.scans.size(), 1u); // adopting scans again
    f.finishScans();
    QCoreApplication::processEvents();
    EXPECT_EQ(child(*rows, QStringLiteral("conflict-warning")), nullptr);

    // Back on the taken one, "Keep It" silences it for that combination.
    f.shortcuts.setShortcut(ShortcutStore::searchSnippets, kDefault);
    QCoreApplication::processEvents();
    ASSERT_NE(child(*rows, QStringLiteral("conflict-warning")), nullptr);
    // "Keep It" records the combination's display text in `dismissedShortcutConflicts`. From then
    // on, the status reads as if nothing claimed it.
    button(*rows, QStringLiteral("keep"))->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(child(*rows, QStringLiteral("conflict-warning")), nullptr);
    EXPECT_EQ(statusText(*rows), QStringLiteral("Nothing else on this computer claims [[Ctrl+Shift+Space]]."));
    EXPECT_EQ(f.store.settings().dismissedShortcutConflicts, std::vector<std::string>{"Ctrl+Shift+Space"});
}

TEST(ShortcutConflictRows, EveryFallbackTakenLeavesOnlyKeepIt)
{
    RowsFixture f;
    // Every suggestion is claimed as well as the default, so there is no free fallback to offer.
    f.desktop = {claim(kDefault, "1Password")};
    for (const KeyCombo& c : KeyCombo::suggestions()) {
        f.desktop.push_back(claim(c, "Someone", c.display()));
    }
    auto rows = f.rows(f.monitor.get());
    f.monitor->scan();
    f.finishScans();
    QCoreApplication::processEvents();
    EXPECT_EQ(button(*rows, QStringLiteral("use")), nullptr);
    EXPECT_NE(button(*rows, QStringLiteral("keep")), nullptr);
}

TEST(ShortcutConflictRows, FullListByOwnerWithDisabledOnesCounted)
{
    // The same combination is used for every claim so that all five conflict.
    const KeyCombo a(14, KeyCombo::cmd | KeyCombo::option);
    const std::vector<ShortcutClaim> scanned{claim(a, "xfce4", "one"), claim(a, "Albert", "two"),
                                             claim(a, "xfce4", "three", false), claim(a, "Xfce4", "four"),
                                             claim(a, "Albert", "five")};
    // Owners sort by exact bytes ("Albert" < "Xfce4" < "xfce4"), so case is not folded. Within one
    // owner, the scan order holds: "one" before "three", "two" before "five". The disabled "three"
    // is still listed.
    EXPECT_EQ(owners(ShortcutConflictRows::listOrder(scanned)),
              (std::vector<std::string>{"Albert/two", "Albert/five", "Xfce4/four", "xfce4/one", "xfce4/three"}));

    RowsFixture f;
    f.desktop = scanned;
    auto rows = f.rows(f.monitor.get());
    f.monitor->scan();
    f.finishScans();
    // The full list is built only after "show-all" is clicked.
    EXPECT_EQ(child(*rows, QStringLiteral("all-shortcuts")), nullptr);
    button(*rows, QStringLiteral("show-all"))->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(rows->showingAll());
    ASSERT_NE(child(*rows, QStringLiteral("all-shortcuts")), nullptr);
    EXPECT_EQ(count(*rows, QStringLiteral("claim")), 5);
    bool heading = false;
    int offs = 0;
    for (auto* l : rows->findChildren<QLabel*>()) {
        // The heading counts all five claims, the disabled one included. That claim is marked with
        // a single "off" label.
        heading |= l->text() == QStringLiteral("5 global shortcuts found on this computer");
        offs += l->text() == QStringLiteral("off") ? 1 : 0;
    }
    EXPECT_TRUE(heading);
    EXPECT_EQ(offs, 1);
    EXPECT_EQ(button(*rows, QStringLiteral("show-all"))->text(), QStringLiteral("Hide the List"));
}

TEST(SearchShortcutSlot, GeneralPaneDrivesTheRealShortcut)
{
    RowsFixture f;
    // The first fallback's claim is disabled. The default's conflict with 1Password still raises
    // the warning.
    f.desktop = {claim(kDefault, "1Password"), claim(KeyCombo::suggestions().front(), "Albert", "Launcher", false)};
    SearchShortcutSlot slot(f.shortcuts, f.monitor.get(), f.store, InAppLinkHandler());
    // Routes the General pane's shortcut field through this slot, so the pane edits the real
    // store.
    f.services.shortcut = &slot;
    int changes = 0;
    auto counted = slot.changed.subscribe([&] { ++changes; });
    EXPECT_EQ(slot.display(), QStringLiteral("Ctrl+Shift+Space"));

    for (const auto appearance : {ui::Appearance::Light, ui::Appearance::Dark}) {
        QApplication::setPalette(ui::kitPalette(appearance));
        GeneralPane pane(f.services, f.toast);
        pane.resize(880, 900);
        pane.show();
        int fields = 0;
        ShortcutConflictRows* rows = nullptr;
        // Showing the pane queues the monitor's first scan; it must be finished before the rows
        // can show a warning. On the second pass the queue is empty and this does nothing.
        f.finishScans();
        for (auto* w : pane.findChildren<QWidget*>()) {
            fields += dynamic_cast<ShortcutField*>(w) ? 1 : 0;
            rows = rows ? rows : dynamic_cast<ShortcutConflictRows*>(w);
        }
        EXPECT_EQ(fields, 1);
        ASSERT_NE(rows, nullptr);
        rows->setShowingAll(true);
        QCoreApplication::processEvents();
        EXPECT_NE(child(*rows, QStringLiteral("conflict-warning")), nullptr);
        test::saveShot(pane, QStringLiteral("settings-general-conflicts-") + test::appearanceName(appearance));
    }
    // The palette is application-wide, so it is put back to light for whatever runs next.
    QApplication::setPalette(ui::kitPalette(ui::Appearance::Light));

    // Changes made straight to the store reach the slot. `changed` fires, and `display` follows:
    // "Ctrl+Alt+E" for this combination, `nullopt` once cleared.
    f.shortcuts.setShortcut(ShortcutStore::searchSnippets, KeyCombo(14, KeyCombo::cmd | KeyCombo::option));
    EXPECT_EQ(slot.display(), QStringLiteral("Ctrl+Alt+E"));
    EXPECT_GT(changes, 0);
    f.shortcuts.setShortcut(ShortcutStore::searchSnippets, std::nullopt);
    EXPECT_EQ(slot.display(), std::nullopt);
}
