// SPDX-License-Identifier: GPL-3.0-or-later
// The sync folder plan on temporary folders, and the Sync pane over a fake
// sync controller.
#include <gtest/gtest.h>

#include <fstream>

#include "PaneLookup.h"
#include "QtPath.h"
#include "SettingsFixture.h"
#include "app/settings/SyncFolderPlan.h"
#include "app/settings/SyncPane.h"
#include "ui/TokenLabel.h"

using namespace typlark;
using namespace std::chrono_literals;
using app::SyncFolderPlan;
using app::SyncPane;
using Mode = core::SyncSettings::Mode;
namespace fs = std::filesystem;

namespace {

// Creates any missing parent folders, then writes "{}", replacing any existing file.
void touch(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "{}";
}

// Counts blocks separated by "\n\n", starting at 1. For example, "a\n\nb" gives 2 and an empty
// string gives 1. Each search resumes two characters past the last match, so "\n\n\n\n" counts as
// two separators.
int paragraphs(const std::string& text)
{
    int n = 1;
    for (std::size_t at = text.find("\n\n"); at != std::string::npos; at = text.find("\n\n", at + 2)) {
        ++n;
    }
    return n;
}

} // namespace

// The plan over four kinds of pick: only hidden files, an existing groups folder, other files
// only, and a blocked subfolder.
TEST(SyncFolderPlan, PicksTheFolderAndCountsGroupFiles)
{
    test::TempDir dir;
    // Only hidden entries: the pick itself.
    const fs::path hidden = dir.path() / "Hidden";
    touch(hidden / ".DS_Store");
    // A folder holding nothing but a hidden file is treated as empty, so the pick itself is used.
    SyncFolderPlan plan(hidden);
    EXPECT_EQ(plan.folder, hidden);
    EXPECT_EQ(plan.title(), "Sync through \u201CHidden\u201D?");
    // The argument is this computer's group count: with 3, the two-paragraph text ends with the
    // instruction for the other computer.
    EXPECT_EQ(paragraphs(plan.explanation(3)), 2);
    EXPECT_TRUE(
        plan.explanation(3).ends_with("On your other computer, choose this same folder in Settings \u203A Sync."));
    EXPECT_NE(plan.explanation(3).find("3 to start with."), std::string::npos);

    // A "groups" entry beside other files: the pick, its files counted by
    // the rule.
    const fs::path shared = dir.path() / "Shared";
    // Each name tests one rule: the removed and conflict copies, the upper-case extension and the
    // .txt file are left out of the count.
    for (const char* name : {"A.json", "B.json", "C.removed-2024-05-01T12-00-00.json",
                             "D.conflict-2024-05-01T12-00-00.json", "E.JSON", "F.txt", ".G.json"}) {
        touch(shared / "groups" / name);
    }
    touch(shared / "notes.txt");
    SyncFolderPlan counted(shared);
    EXPECT_EQ(counted.folder, shared);
    EXPECT_EQ(counted.existingGroups, 3); // A, B and the hidden one
    const std::string text = counted.explanation(1);
    // With groups already there, the explanation grows to three paragraphs and merges the other
    // computer's 3 with this one's 1.
    EXPECT_EQ(paragraphs(text), 3);
    EXPECT_NE(text.find("Another computer already syncs 3 snippet groups here. They merge with this computer's 1;"),
              std::string::npos);

    // Other files and no "groups": its Typlark subfolder, made or found.
    const fs::path dropbox = dir.path() / "Dropbox";
    touch(dropbox / "photo.jpg");
    // Other files and no groups: the plan points at a Typlark subfolder that does not exist yet.
    SyncFolderPlan fresh(dropbox);
    EXPECT_EQ(fresh.folder, dropbox / "Typlark");
    EXPECT_EQ(fresh.title(), "Make a Typlark folder in \u201CDropbox\u201D and sync through it?");
    EXPECT_EQ(paragraphs(fresh.explanation(0)), 3);
    EXPECT_TRUE(fresh.explanation(0).ends_with("choose that Typlark folder in Settings \u203A Sync."));
    // prepare makes the subfolder and reports success. A second call on the now-existing folder
    // also succeeds, and neither call creates groups.
    ASSERT_TRUE(fresh.prepare());
    ASSERT_TRUE(fresh.prepare()) << "an existing folder is fine";
    EXPECT_FALSE(fs::exists(dropbox / "Typlark" / "groups")) << "groups is not made here";
    touch(dropbox / "Typlark" / "groups" / "X.json");
    // A new plan over the same pick now finds Typlark/groups holding one file, so the title
    // changes and the text with 2 local groups has four paragraphs.
    SyncFolderPlan found(dropbox);
    EXPECT_EQ(found.title(), "Sync through the Typlark folder in \u201CDropbox\u201D?");
    EXPECT_EQ(found.existingGroups, 1);
    EXPECT_NE(found.explanation(2).find("already syncs 1 snippet group here."), std::string::npos);
    EXPECT_EQ(paragraphs(found.explanation(2)), 4);

    // A file where the folder would go: prepare says so.
    const fs::path blocked = dir.path() / "Blocked";
    touch(blocked / "other.txt");
    // A regular file named Typlark occupies the subfolder's path, so prepare cannot make the
    // folder there.
    std::ofstream(blocked / "Typlark") << "not a folder";
    EXPECT_FALSE(SyncFolderPlan(blocked).prepare());
    // An unreadable pick counts as empty.
    EXPECT_EQ(SyncFolderPlan(dir.path() / "missing").folder, dir.path() / "missing");
}

// Each card either switches through the fake controller, asks for a folder, or opens a section,
// depending on what is stored.
TEST(SyncPane, CardsGoThroughTheController)
{
    test::SettingsFixture f;
    // Showing the pane asks the controller to refresh its conflicts; the calls are then cleared so
    // later checks see only card effects.
    SyncPane pane(f.services, f.toast);
    pane.show();
    EXPECT_NE(std::find(f.sync.calls.begin(), f.sync.calls.end(), "refresh"), f.sync.calls.end());
    f.sync.calls.clear();

    // Off is already the stored mode, so choosing it again records no call and shows no toast.
    pane.chooseCard(Mode::off);
    EXPECT_TRUE(f.sync.calls.empty()) << "the chosen card does nothing";
    EXPECT_FALSE(f.toast.visible());

    // No folder yet: the chooser, and nothing when it is cancelled.
    int asked = 0;
    // An empty answer from pickFolder is a cancelled chooser: it is asked once and nothing else
    // happens.
    f.services.pickFolder = [&](QWidget*) -> std::optional<QString> {
        ++asked;
        return std::nullopt;
    };
    pane.chooseCard(Mode::folder);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(f.sync.calls.empty());
    EXPECT_FALSE(f.toast.visible());

    // Picked and confirmed: the plan's folder, made, then chosen.
    test::TempDir dir;
    touch(dir.path() / "Dropbox" / "photo.jpg");
    QString title;
    // The picked folder holds only a photo, so the plan targets its Typlark subfolder. The confirm
    // callback keeps the title and checks that the path shown ends at that subfolder's groups.
    f.services.pickFolder = [&](QWidget*) { return std::optional<QString>(test::qtPath(dir.path() / "Dropbox")); };
    f.services.confirmSyncFolder = [&](QWidget*, const QString& t, const QString&, const QString& path) {
        title = t;
        EXPECT_TRUE(path.endsWith(QStringLiteral("Dropbox/Typlark/groups")));
        return true;
    };
    pane.chooseCard(Mode::folder);
    EXPECT_EQ(title, QStringLiteral("Make a Typlark folder in “Dropbox” and sync through it?"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "Dropbox" / "Typlark"));
    EXPECT_EQ(f.sync.calls, std::vector<std::string>{"choose " + (dir.path() / "Dropbox" / "Typlark").string()});
    EXPECT_TRUE(f.toast.visible());
    QCoreApplication::processEvents(); // new sections show on the next turn
    ASSERT_TRUE(test::visibleNamed(pane, QStringLiteral("folder")));

    // With a folder stored, the folder card switches at once.
    pane.chooseCard(Mode::off);
    // Two seconds of scheduled time pass, so work queued by switching off has run before the calls
    // are cleared.
    f.scheduler.advance(2s);
    f.sync.calls.clear();
    // A folder path is now stored, so no chooser opens; only setMode is called.
    pane.chooseCard(Mode::folder);
    EXPECT_EQ(f.sync.calls, std::vector<std::string>{"mode folder"});
    EXPECT_TRUE(f.toast.visible());

    // CouchDB without a server opens its section instead.
    f.sync.calls.clear();
    // The fake reports no CouchDB server ready, so this card opens the couchdb section instead of
    // calling setMode.
    pane.chooseCard(Mode::iCloud);
    EXPECT_TRUE(f.sync.calls.empty());
    QCoreApplication::processEvents();
    EXPECT_TRUE(test::visibleNamed(pane, QStringLiteral("couchdb")));
}

TEST(SyncPane, StatusAndSetAsideConflicts)
{
    test::SettingsFixture f;
    // The settings are stored before the pane is built, so its first render shows folder mode with
    // a last sync five minutes ago.
    f.store.editSettings([&](core::Settings& s) {
        s.sync.mode = Mode::folder;
        s.sync.folderPath = "/media/share/Typlark";
        s.sync.lastSync = f.clock.now() - 5min;
    });
    // A running state carries the name the status line shows after "Syncing with".
    f.sync.current = {app::SyncStatus::Kind::running, "Typlark"};
    SyncPane pane(f.services, f.toast);
    auto* status = dynamic_cast<ui::TokenLabel*>(test::visibleNamed(pane, QStringLiteral("status-text")));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->fullText(), QStringLiteral("Syncing with Typlark"));
    EXPECT_TRUE(test::visibleNamed(pane, QStringLiteral("last-synced")));

    f.sync.current = {app::SyncStatus::Kind::failed, "The sync folder is missing."};
    // Publishing changed makes the pane re-read the state. A failed state hides the last-sync line
    // even though a last sync is stored.
    f.sync.changed.publish();
    EXPECT_FALSE(test::visibleNamed(pane, QStringLiteral("last-synced"))) << "no last sync while failed";

    EXPECT_FALSE(test::visibleNamed(pane, QStringLiteral("set-aside")));
    app::SyncStatus::Conflict conflict;
    conflict.file = "/state/conflicts/A.conflict-2024-05-01T12-00-00.json";
    conflict.groupName = "Work";
    conflict.labels = {"Signature"};
    // The pair has no current side, which the pane words as "Not in the library any more.".
    conflict.pairs = {{std::nullopt, "Best,\nAda"}};
    f.sync.list = {conflict};
    // Setting retireError makes retire fail; the pane is expected to pass that message to
    // tellError unchanged.
    f.sync.retireError = QStringLiteral("The set-aside file could not be moved to the trash: Permission denied.");
    std::vector<QString> told;
    f.services.tellError = [&](QWidget*, const QString& sentence) { told.push_back(sentence); };
    f.sync.changed.publish();
    ASSERT_TRUE(test::visibleNamed(pane, QStringLiteral("set-aside")));
    EXPECT_TRUE(test::titled<ui::TokenLabel>(pane, QStringLiteral("Not in the library any more.")));
    test::titled(pane, QStringLiteral("Keep the One in Use"))->click();
    EXPECT_EQ(told, std::vector<QString>{*f.sync.retireError}) << "a failed retire says why";
    test::titled(pane, QStringLiteral("Keep the Other Computer's"))->click();
    EXPECT_EQ(f.sync.calls.back(), "use A.conflict-2024-05-01T12-00-00.json");
    // With a group name set, the detail line is just "In" plus that name.
    EXPECT_EQ(SyncPane::conflictDetail(conflict, f.clock.now()), QStringLiteral("In Work"));
}
