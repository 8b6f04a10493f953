// SPDX-License-Identifier: GPL-3.0-or-later
// The About pane's library and backup rows, and the restore sheet, on a
// temporary library with real backups.
#include <gtest/gtest.h>

#include <QTest>

#include <fstream>

#include "PaneLookup.h"
#include "QtPath.h"
#include "SettingsFixture.h"
#include "app/common/LibraryRow.h"
#include "app/settings/AboutPane.h"
#include "app/settings/RestoreSheet.h"
#include "core/BackupManager.h"

using namespace typlark;
using namespace std::chrono_literals;
using app::AboutPane;
using app::LibraryRow;
using app::RestoreSheet;
using Backup = core::BackupManager::Backup;
using Mode = core::SyncSettings::Mode;

namespace {

// Extends the settings fixture with a BackupManager on the fixture's layout and points the backup
// services at it. backups lists what is on disk now. restoreBackup records each asked-for name in
// `restored`, then fails with `refuse` when one is set. Tests read LibraryRow's detail text and
// reveal targets. They check that the About pane's backup row and Restore button follow the disk
// after refresh. They cover how RestoreSheet labels reasons, keeps a failed restore on screen and
// closes on success or Escape, and they save screenshots in both appearances.
struct AboutFixture : test::SettingsFixture {
    // Base classes are built before members, so `layout` is ready for the manager.
    core::BackupManager manager{layout};
    std::vector<std::string> restored;
    std::optional<core::BackupError> refuse;
    AboutFixture()
    {
        services.backups = [this] { return manager.backups(); };
        services.restoreBackup = [this](const Backup& b) -> core::Result<void, core::BackupError> {
            // The name is recorded before the refusal check, so failed attempts are counted too.
            restored.push_back(b.name());
            if (refuse) {
                return *refuse;
            }
            return {};
        };
    }
};

} // namespace

// One group is singular, zero is plural. Folder mode with an empty path reads as no sync at all.
// Only a chosen folder or the other sync mode adds an "Also …" clause before the backup sentence.
TEST(AboutPane, LibraryDetailTable)
{
    core::SyncSettings off;
    core::SyncSettings folder{Mode::folder, "/media/share", std::nullopt, {}};
    core::SyncSettings unchosen{Mode::folder, "", std::nullopt, {}};
    core::SyncSettings couch{Mode::iCloud, "", std::nullopt, {}};
    EXPECT_EQ(LibraryRow::detailFor(1, off),
              QStringLiteral("One file per group, 1 group. Backed up daily on this computer."));
    EXPECT_EQ(LibraryRow::detailFor(0, off),
              QStringLiteral("One file per group, 0 groups. Backed up daily on this computer."));
    EXPECT_EQ(LibraryRow::detailFor(2, folder),
              QStringLiteral("One file per group, 2 groups. Also copied to your sync folder, and backed up daily on "
                             "this computer."));
    EXPECT_EQ(LibraryRow::detailFor(2, unchosen),
              QStringLiteral("One file per group, 2 groups. Backed up daily on this computer."));
    EXPECT_EQ(LibraryRow::detailFor(3, couch),
              QStringLiteral("One file per group, 3 groups. Also kept in step through CouchDB, and backed up daily "
                             "on this computer."));
}

// A temporary part file and the upper-case A.JSON are not treated as group files, so the folder
// itself is revealed. Once B.json exists, that file is selected instead. A missing folder still
// yields its own path.
TEST(AboutPane, RevealSelectsOnlyGroupFiles)
{
    test::TempDir dir;
    const auto groups = dir.path() / "groups";
    std::filesystem::create_directories(groups);
    std::ofstream(groups / ".tmp-1.part") << "x";
    std::ofstream(groups / "A.JSON") << "x";
    EXPECT_EQ(LibraryRow::revealTargets(groups), QStringList{test::qtPath(groups)});
    std::ofstream(groups / "B.json") << "{}";
    EXPECT_EQ(LibraryRow::revealTargets(groups), QStringList{test::qtPath(groups / "B.json")});
    EXPECT_EQ(LibraryRow::revealTargets(dir.path() / "missing"), QStringList{test::qtPath(dir.path() / "missing")});
}

TEST(LibraryRow, FollowsTheLibraryAndShowsTheGroupFiles)
{
    test::SettingsFixture f;
    QStringList shown;
    // The callback receives the paths to show; the tests never use the third argument.
    LibraryRow row(f.store, [&](const QStringList& paths) { shown = paths; }, {});
    EXPECT_EQ(row.detail(), LibraryRow::detailFor(f.store.groups().size(), f.store.settings().sync));

    // A new group and a sync folder change the detail without a refresh.
    core::SnippetGroup group;
    group.id = core::Uuid::random();
    group.name = "Work";
    f.store.add(group);
    f.store.editSettings([](core::Settings& s) {
        s.sync.mode = Mode::folder;
        s.sync.folderPath = "/media/share";
    });
    EXPECT_EQ(row.detail(), LibraryRow::detailFor(f.store.groups().size(), f.store.settings().sync));
    EXPECT_TRUE(row.detail()->contains(QStringLiteral("sync folder")));

    // flush writes the group files to disk; revealTargets reads the folder, so without it there
    // would be no .json to select.
    ASSERT_TRUE(f.store.flush());
    auto* button = test::titled(row, QStringLiteral("Show in Files"));
    ASSERT_TRUE(button);
    button->click();
    EXPECT_EQ(shown, LibraryRow::revealTargets(f.store.layout().root() / "groups"));
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.front().endsWith(QStringLiteral(".json")));
}

// With no backups, Restore is disabled and openRestore returns null. One snapshot and a refresh
// enable it and change the count to 1.
TEST(AboutPane, BackupsRowFollowsTheDisk)
{
    AboutFixture f;
    AboutPane pane(f.services, f.toast);
    auto* restore = test::titled(pane, QStringLiteral("Restore…"));
    ASSERT_TRUE(restore);
    EXPECT_FALSE(restore->isEnabled());
    EXPECT_TRUE(test::rowLabelled(pane, QStringLiteral("Backups"))->detail()->endsWith(QStringLiteral("0 on disk.")));
    EXPECT_EQ(pane.openRestore(), nullptr);
    EXPECT_EQ(test::rowLabelled(pane, QStringLiteral("Your snippets"))->detail(),
              LibraryRow::detailFor(f.store.groups().size(), f.store.settings().sync));

    ASSERT_TRUE(f.manager.snapshot("daily", "1.4"));
    pane.refresh();
    EXPECT_TRUE(restore->isEnabled());
    EXPECT_TRUE(test::rowLabelled(pane, QStringLiteral("Backups"))->detail()->endsWith(QStringLiteral("1 on disk.")));
    // titled finds only buttons, so null here shows the version text is a label.
    EXPECT_EQ(test::titled(pane, QStringLiteral("v1.4 · build 212")), nullptr); // a label, not a button
}

// Known reasons match exactly, case included. Others are title-cased word by word, with hyphens
// read as spaces and the rest lowered: "BEFORE-RESTORE" gives "Before Restore". An empty reason
// stays empty.
TEST(RestoreSheet, ReasonLabelTable)
{
    const std::pair<const char*, const char*> cases[] = {
        {"daily", "Daily"},
        {"before-import", "Before an import"},
        {"before-restore", "Before a restore"},
        {"Daily", "Daily"},
        {"BEFORE-RESTORE", "Before Restore"},
        {"before importing TextExpander", "Before Importing Textexpander"},
        {"", ""},
    };
    for (const auto& [reason, label] : cases) {
        EXPECT_EQ(RestoreSheet::reasonLabel(reason), QString::fromUtf8(label)) << reason;
    }
}

// Restore stays disabled until a backup is chosen, and Return never presses it. A refused restore
// asks for confirmation once, keeps the sheet open with the error's message, which ends with the
// unchanged-library sentence, and keeps the choice. A second click succeeds and closes the sheet,
// so two attempts are recorded.
TEST(RestoreSheet, FailureKeepsTheSheetAndReturnNeverRestores)
{
    AboutFixture f;
    ASSERT_TRUE(f.manager.snapshot("daily", "1.4"));
    int confirmations = 0;
    RestoreSheet::Hooks hooks;
    hooks.backups = f.services.backups;
    hooks.restore = f.services.restoreBackup;
    hooks.confirm = [&](QWidget*) {
        ++confirmations;
        return true;
    };
    RestoreSheet sheet(hooks);
    sheet.show();
    ASSERT_EQ(sheet.listed().size(), 1u);
    EXPECT_FALSE(test::titled(sheet, QStringLiteral("Restore…"))->isEnabled());

    QTest::keyClick(&sheet, Qt::Key_Return);
    sheet.choose(sheet.listed().front());
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(confirmations, 0) << "Return does not press Restore…";
    EXPECT_TRUE(sheet.isVisible());

    f.refuse = core::BackupError(core::BackupError::Code::restoreFailed, "could not copy groups: No space left",
                                 sheet.listed().front().name());
    test::titled(sheet, QStringLiteral("Restore…"))->click();
    EXPECT_EQ(confirmations, 1);
    EXPECT_TRUE(sheet.isVisible());
    ASSERT_TRUE(sheet.failure());
    EXPECT_EQ(*sheet.failure(), QString::fromStdString(f.refuse->message()));
    EXPECT_TRUE(sheet.failure()->endsWith(QStringLiteral("Your library is unchanged.")));
    EXPECT_TRUE(sheet.chosen());

    f.refuse.reset();
    test::titled(sheet, QStringLiteral("Restore…"))->click();
    EXPECT_FALSE(sheet.isVisible()) << "a completed restore closes the sheet";
    EXPECT_EQ(f.restored.size(), 2u);

    RestoreSheet again(hooks);
    again.show();
    // Escape closes a sheet that never had a backup chosen.
    QTest::keyClick(&again, Qt::Key_Escape);
    EXPECT_FALSE(again.isVisible()) << "Escape cancels";
}

TEST(RestoreSheet, Screenshots)
{
    AboutFixture f;
    ASSERT_TRUE(f.manager.snapshot("daily", "1.4"));
    f.clock.advance(std::chrono::hours(30));
    // From here the manager's clock is the advanced fake clock, so the second backup is stamped 30
    // hours after the first.
    f.manager.now = [&] { return f.clock.now(); };
    ASSERT_TRUE(f.manager.snapshot("before-restore", "1.4"));
    for (const auto appearance : {ui::Appearance::Light, ui::Appearance::Dark}) {
        QApplication::setPalette(ui::kitPalette(appearance));
        RestoreSheet::Hooks hooks;
        hooks.backups = f.services.backups;
        // Every restore fails, so each shot captures the sheet showing a failure.
        hooks.restore = [](const Backup& b) -> core::Result<void, core::BackupError> {
            return core::BackupError(core::BackupError::Code::restoreFailed, "could not copy groups: disk full",
                                     b.name());
        };
        hooks.confirm = [](QWidget*) { return true; };
        RestoreSheet sheet(hooks);
        sheet.show();
        sheet.choose(sheet.listed().front());
        sheet.requestRestore();
        QCoreApplication::processEvents();
        test::saveShot(sheet, QStringLiteral("settings-restore-sheet-") + test::appearanceName(appearance));
    }
    // The application palette is global, so it is set back to light for the tests that follow.
    QApplication::setPalette(ui::kitPalette(ui::Appearance::Light));
}
