// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "StoreFixture.h"
#include "core/AtomicFile.h"
#include "core/Schema.h"

using namespace typlark::core;
using namespace typlark::test;

namespace {

// The text must parse, since the optional result is dereferenced directly; it is only called with
// well-formed literals.
Uuid id(const char* text)
{
    return *Uuid::fromString(text);
}

// Ids that the groups in the copied fixture library are expected to carry; the tests look groups
// up by them after load and after reopening.
const Uuid kWork = id("11111111-1111-4111-8111-111111111111");
const Uuid kPersonal = id("22222222-2222-4222-8222-222222222222");
const Uuid kCode = id("33333333-3333-4333-8333-333333333333");

// Collects group names in the store's order, so a whole ordering can be compared in one assertion.
std::vector<std::string> names(const std::vector<SnippetGroup>& groups)
{
    std::vector<std::string> out;
    for (const auto& g : groups) {
        out.push_back(g.name);
    }
    return out;
}

// Reduces each load error to its bare file name, keeping the store's order, so expectations do not
// depend on the temporary folder's path.
std::vector<std::string> loadErrorFiles(const SnippetStore& store)
{
    std::vector<std::string> out;
    for (const auto& e : store.loadErrors()) {
        out.push_back(e.file.filename().string());
    }
    return out;
}

} // namespace

class SnippetStoreLoadTest : public StoreTest {
protected:
    // Copies the fixture library folder with all subfolders into the test folder; it must run
    // before load so the store finds the library on disk.
    void copyFixtureLibrary()
    {
        std::filesystem::copy(std::filesystem::path(TYPLARK_TEST_FIXTURES) / "store/library", dir.path(),
                              std::filesystem::copy_options::recursive);
    }
};

// An empty folder counts as a first launch. Load creates the groups folder, reports no errors and
// leaves changes pending, so the first flush writes default settings even though no group exists
// yet.
TEST_F(SnippetStoreLoadTest, FirstStartInAnEmptyFolder)
{
    auto& s = store();
    ASSERT_TRUE(s.load());
    EXPECT_TRUE(s.isFirstLaunch());
    EXPECT_TRUE(std::filesystem::is_directory(layout().groupsDirectory()));
    EXPECT_TRUE(s.loadErrors().empty());
    EXPECT_TRUE(s.groups().empty());
    EXPECT_TRUE(s.hasPendingChanges());
    ASSERT_TRUE(s.flush());
    auto settings = Schema::read<Settings>(layout().settingsFile(), Schema::FileKind::settings);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->payload, Settings{});
    // saved gets one entry per save, and each entry lists the group ids written in it. A single
    // empty list means this save wrote the settings and no group file.
    EXPECT_EQ(saved, (std::vector<SnippetStore::GroupIDs>{{}}));

    // reopen gives a new store over the same folder. Because the settings file and groups folder
    // now exist, the library no longer counts as new and nothing is pending after load.
    reopen();
    ASSERT_TRUE(store().load());
    EXPECT_FALSE(store().isFirstLaunch()); // settings.json and groups/ now exist
    EXPECT_FALSE(store().hasPendingChanges());
}

// Loads a copied library plus two leftover temporary files, then checks errors, migration, unknown
// keys, a debounced save, untouched bad files and a full reload.
TEST_F(SnippetStoreLoadTest, HandMadeLibraryLoadsWithExactlyTheExpectedErrorsAndLosesNothing)
{
    copyFixtureLibrary();
    const auto groupsDir = layout().groupsDirectory();
    // Stray temporary files named like a group file and the settings file, with a leading dot and
    // a .tmp suffix; the checks below expect load to delete both.
    writeFile(groupsDir / ".11111111-1111-4111-8111-111111111111.json.0D6B1B3C-1B52-4C5B-9C1E-3E1B6A3F0C11.tmp", "{");
    writeFile(dir / ".settings.json.0D6B1B3C-1B52-4C5B-9C1E-3E1B6A3F0C12.tmp", "{");
    // The raw bytes of the unusable files are kept, so the test can show later that neither load
    // nor the save rewrote them.
    const std::string broken = readFile(groupsDir / "broken.json");
    const std::string future = readFile(groupsDir / "future.json");
    const std::string badTiming = readFile(groupsDir / "bad-timing.json");

    auto& s = store();
    ASSERT_TRUE(s.load());
    EXPECT_FALSE(s.isFirstLaunch());
    // The expected list is alphabetical, and the indices 0, 1 and 2 in the next three assertions
    // rely on that order.
    EXPECT_EQ(loadErrorFiles(s), (std::vector<std::string>{"bad-timing.json", "broken.json", "future.json"}));
    EXPECT_EQ(s.loadErrors()[0].error.code(), StoreError::Code::invalidRecord);
    EXPECT_EQ(s.loadErrors()[1].error.code(), StoreError::Code::notJson);
    // The error must equal one built from the same path with the versions 2 and 1; a group file
    // written in the current form reads back as version 1 further down.
    EXPECT_EQ(s.loadErrors()[2].error, StoreError::newerThanThisApp(groupsDir / "future.json", 2, 1));
    // Only the three usable groups load, in the store's group order rather than file order,
    // holding four snippets in all.
    EXPECT_EQ(names(s.groups()), (std::vector<std::string>{"Work", "Personal", "Code"}));
    EXPECT_EQ(s.snippetCount(), 4u);
    EXPECT_FALSE(std::filesystem::exists(
        groupsDir / ".11111111-1111-4111-8111-111111111111.json.0D6B1B3C-1B52-4C5B-9C1E-3E1B6A3F0C11.tmp"));
    EXPECT_FALSE(std::filesystem::exists(dir / ".settings.json.0D6B1B3C-1B52-4C5B-9C1E-3E1B6A3F0C12.tmp"));

    // The old file's "trigger" became the abbreviation; unknown keys stayed.
    EXPECT_EQ(s.group(kPersonal)->snippets[0].abbreviation, "bday");
    EXPECT_EQ(s.group(kWork)->snippets[0].extra().at("color"), "red");
    // The fixture settings give undoSeconds 5 and an unknown key, futureSetting, which is kept in
    // extra so it survives a rewrite.
    EXPECT_EQ(s.settings().undoSeconds, 5);
    EXPECT_TRUE(s.settings().extra.contains("futureSetting"));
    // Load alone schedules no save; the migrated group reaches disk only through the save that
    // follows the edits below.
    EXPECT_FALSE(s.hasPendingChanges());

    // Edit, then save through the debounce.
    auto sig = *s.snippet(id("AAAAAAAA-0000-4000-8000-000000000001"));
    sig.content = "Best wishes,\nAnn";
    s.update(sig, clock.now());
    s.add(makeSnippet("bd2", "Many happy returns"), kPersonal);
    s.editSettings([](Settings& settings) { settings.undoSeconds = 7; });
    // All three edits fall inside the debounce window, so advancing 500 ms produces exactly one
    // save that writes only the two touched groups.
    scheduler.advance(500ms);
    EXPECT_FALSE(s.hasPendingChanges());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], (SnippetStore::GroupIDs{kWork, kPersonal}));

    // The unusable files are exactly as they were.
    EXPECT_EQ(readFile(groupsDir / "broken.json"), broken);
    EXPECT_EQ(readFile(groupsDir / "future.json"), future);
    EXPECT_EQ(readFile(groupsDir / "bad-timing.json"), badTiming);
    // notes.txt is not a .json file, so it yields no load error and is left alone.
    EXPECT_EQ(readFile(groupsDir / "notes.txt"), "not a group\n");

    // A restart sees every change and everything that was there.
    const auto before = s.groups();
    const auto settingsBefore = s.settings();
    auto& again = reopen();
    ASSERT_TRUE(again.load());
    // The same three files fail again because the save never touched them.
    EXPECT_EQ(loadErrorFiles(again), (std::vector<std::string>{"bad-timing.json", "broken.json", "future.json"}));
    EXPECT_EQ(again.groups(), before);
    EXPECT_EQ(again.settings(), settingsBefore);
    EXPECT_EQ(again.snippet(id("AAAAAAAA-0000-4000-8000-000000000001"))->content, "Best wishes,\nAnn");
    EXPECT_EQ(again.group(kPersonal)->snippets.size(), 2u);
    EXPECT_EQ(again.group(kCode)->snippets[0].content, "set -euo pipefail");
    // The old-version file was written back in the current form.
    auto migrated = Schema::read<SnippetGroup>(layout().groupFile(kPersonal), Schema::FileKind::group);
    ASSERT_TRUE(migrated);
    EXPECT_EQ(Schema::versionOf(nlohmann::json::parse(readFile(layout().groupFile(kPersonal)))), 1);
    // The previous text of the edited snippet is in the history.
    EXPECT_EQ(again.versions().versionsFor(id("AAAAAAAA-0000-4000-8000-000000000001")).size(), 1u);
}

// Equal orders fall back to the name, and uppercase sorts before lowercase. Order 0 puts "z"
// first, then "B" comes before "b" at order 1, as a byte-wise comparison gives.
TEST_F(SnippetStoreLoadTest, GroupsAreSortedByOrderThenName)
{
    for (const auto& g : {makeGroup("b", 1), makeGroup("B", 1), makeGroup("z", 0)}) {
        // Each group goes straight to its file as a version-1 document, bypassing the store.
        ASSERT_TRUE(AtomicFile::write(Document<SnippetGroup>(1, g).encode(), layout().groupFile(g.id)));
    }
    ASSERT_TRUE(store().load());
    EXPECT_EQ(names(store().groups()), (std::vector<std::string>{"z", "B", "b"}));
}

TEST_F(SnippetStoreLoadTest, TwoFilesWithOneGroupKeepTheGroupsOwnFileAndTouchNeither)
{
    auto group = makeGroup("Original", 1, {makeSnippet("a")});
    auto copy = group;
    copy.name = "Stray copy";
    const auto own = layout().groupFile(group.id);
    // The stray copy is read first, yet the file named after the group's id must win, and the copy
    // is only reported.
    const auto stray = layout().groupsDirectory() / "0-copy.json"; // sorts first
    ASSERT_TRUE(AtomicFile::write(Document<SnippetGroup>(1, group).encode(), own));
    ASSERT_TRUE(AtomicFile::write(Document<SnippetGroup>(1, copy).encode(), stray));
    const std::string strayBytes = readFile(stray);

    auto& s = store();
    ASSERT_TRUE(s.load());
    ASSERT_EQ(s.groups().size(), 1u);
    EXPECT_EQ(s.groups()[0].name, "Original");
    ASSERT_EQ(s.loadErrors().size(), 1u);
    EXPECT_EQ(s.loadErrors()[0].file, stray);
    EXPECT_EQ(s.loadErrors()[0].error.code(), StoreError::Code::duplicateGroup);
    // The message names both files, so the user can tell which copy was skipped and why.
    EXPECT_EQ(s.loadErrors()[0].error.message(),
              "0-copy.json holds the same group as " + own.filename().string() + "; it was not loaded.");

    // Rename and flush rewrite only the group's own file; the stray copy keeps its bytes, and a
    // reload shows the new name, not the copy's.
    s.rename(group.id, "Renamed");
    ASSERT_TRUE(s.flush());
    EXPECT_EQ(readFile(stray), strayBytes);
    ASSERT_TRUE(reopen().load());
    EXPECT_EQ(store().group(group.id)->name, "Renamed");
}

// When neither file carries the group's own name, the first in file-name order wins: a.json loads,
// b.json is reported, and otherFile points back to a.json.
TEST_F(SnippetStoreLoadTest, TwoStrayFilesWithOneGroupKeepTheFirst)
{
    auto group = makeGroup("First");
    auto copy = group;
    copy.name = "Second";
    const auto a = layout().groupsDirectory() / "a.json";
    const auto b = layout().groupsDirectory() / "b.json";
    ASSERT_TRUE(AtomicFile::write(Document<SnippetGroup>(1, group).encode(), a));
    ASSERT_TRUE(AtomicFile::write(Document<SnippetGroup>(1, copy).encode(), b));
    ASSERT_TRUE(store().load());
    ASSERT_EQ(store().groups().size(), 1u);
    EXPECT_EQ(store().groups()[0].name, "First");
    ASSERT_EQ(store().loadErrors().size(), 1u);
    EXPECT_EQ(store().loadErrors()[0].file, b);
    EXPECT_EQ(store().loadErrors()[0].error.otherFile(), a);
}

// For each kind of unreadable settings file, the store reports one load error, marks settings
// unreadable and keeps the file's bytes. Only a setting the user changes replaces the file.
TEST_F(SnippetStoreLoadTest, UnreadableSettingsAreNeitherMigratedNorOverwritten)
{
    struct Case {
        const char* name;
        std::string bytes;
        StoreError::Code code;
    };
    const std::vector<Case> cases = {
        {"corrupt", "{\"payload\": {", StoreError::Code::notJson},
        {"newer", R"({"schemaVersion": 3, "payload": {"globalPrefix": "#"}})", StoreError::Code::newerThanThisApp},
        {"not an object", "[]", StoreError::Code::notAnObject},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same folder serves every case, so the groups folder is cleared first and the
        // settings file is overwritten with the case's bytes.
        std::filesystem::remove_all(dir.path() / "groups");
        writeFile(layout().settingsFile(), c.bytes);
        // A group in global prefix mode with two snippets; with unreadable settings,
        // migrateToGlobalPrefix must return 0 and leave the group exactly as written.
        auto group = makeGroup("Old", 1, {makeSnippet(";sig"), makeSnippet("plain")});
        group.prefixMode = PrefixMode::global;
        ASSERT_TRUE(AtomicFile::write(Document<SnippetGroup>(1, group).encode(), layout().groupFile(group.id)));

        // reopen makes a new store, so each case loads its own files from disk.
        auto& s = reopen();
        ASSERT_TRUE(s.load());
        ASSERT_EQ(s.loadErrors().size(), 1u);
        EXPECT_EQ(s.loadErrors()[0].error.code(), c.code);
        EXPECT_TRUE(s.settingsUnreadable());
        EXPECT_EQ(s.migrateToGlobalPrefix(), 0);
        EXPECT_EQ(s.groups()[0], group);
        // Neither an explicit flush nor a second on the scheduler writes the settings while they
        // are unreadable.
        ASSERT_TRUE(s.flush());
        scheduler.advance(1s);
        EXPECT_EQ(readFile(layout().settingsFile()), c.bytes);

        // Steps the application takes on its own change memory only.
        s.editSettingsAutomatically([](Settings& settings) { settings.launchAtLoginDefaulted = true; });
        EXPECT_TRUE(s.settings().launchAtLoginDefaulted);
        EXPECT_FALSE(s.hasPendingChanges());
        scheduler.advance(1s);
        ASSERT_TRUE(s.flush());
        EXPECT_EQ(readFile(layout().settingsFile()), c.bytes);

        // Only a setting the user changes replaces the file.
        s.editSettings([](Settings& settings) { settings.scriptsEnabled = true; });
        ASSERT_TRUE(s.flush());
        EXPECT_NE(readFile(layout().settingsFile()), c.bytes);
        EXPECT_FALSE(s.settingsUnreadable());
    }
}

TEST_F(SnippetStoreLoadTest, ThreeQuickEditsMakeOneSaveAfterTheLast)
{
    auto& s = store();
    ASSERT_TRUE(s.load());
    // The first flush writes the defaults; clearing saved leaves only this test's saves to count.
    ASSERT_TRUE(s.flush());
    saved.clear();
    const auto group = s.newGroup("G");
    // Each edit restarts the 500 ms debounce. The last rename lands at 400 ms, so nothing is
    // written by 899 ms, and the save comes at exactly 900 ms.
    scheduler.advance(200ms);
    s.rename(group.id, "G2");
    scheduler.advance(200ms);
    s.rename(group.id, "G3");
    scheduler.advance(499ms);
    EXPECT_TRUE(saved.empty());
    EXPECT_FALSE(std::filesystem::exists(layout().groupFile(group.id)));
    scheduler.advance(1ms);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], SnippetStore::GroupIDs{group.id});
    EXPECT_FALSE(s.hasPendingChanges());
    // Once nothing is pending, no further save follows, however long the scheduler runs.
    scheduler.advance(10s);
    EXPECT_EQ(saved.size(), 1u);
}

// flush writes at once and drops the scheduled save, leaving the scheduler with no task.
TEST_F(SnippetStoreLoadTest, ExplicitFlushCancelsThePendingSave)
{
    auto& s = store();
    ASSERT_TRUE(s.load());
    s.newGroup("G");
    ASSERT_TRUE(s.flush());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

// Closing the store drops its scheduled save, so running the scheduler afterwards writes nothing
// for the never-flushed group.
TEST_F(SnippetStoreLoadTest, PendingSaveDiesWithTheStore)
{
    ASSERT_TRUE(store().load());
    const auto group = store().newGroup("G");
    closeStore();
    scheduler.advance(1s);
    EXPECT_FALSE(std::filesystem::exists(layout().groupFile(group.id)));
}

// A flush that writes one group and fails on another returns the error but still reports the
// written ids and keeps the rest pending.
TEST_F(SnippetStoreLoadTest, PartialFlushFailureStillReportsWhatWasWritten)
{
    auto& s = store();
    ASSERT_TRUE(s.load());
    const auto good = s.newGroup("Good");
    const auto bad = s.newGroup("Bad");
    ASSERT_TRUE(s.flush());
    saved.clear();
    s.rename(good.id, "Good 2");
    s.rename(bad.id, "Bad 2");
    // The group's file is a link into a folder that cannot be made.
    std::filesystem::remove(layout().groupFile(bad.id));
    std::filesystem::create_symlink("/proc/self/no-such-folder/bad.json", layout().groupFile(bad.id));

    // Good is written in this same flush, so saved gets one entry holding only Good, while Bad's
    // failure becomes the result and lastSaveError.
    auto result = s.flush();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code(), StoreError::Code::folderFailed);
    EXPECT_EQ(s.lastSaveError(), result.error());
    EXPECT_TRUE(s.hasUnsavedFailure());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], SnippetStore::GroupIDs{good.id});
    EXPECT_TRUE(std::filesystem::is_regular_file(layout().groupFile(good.id)));
    EXPECT_TRUE(s.hasPendingChanges());

    // Nothing is retried on a timer; the next flush after the repair is.
    scheduler.advance(10s);
    EXPECT_EQ(saved.size(), 1u);
    std::filesystem::remove(layout().groupFile(bad.id));
    ASSERT_TRUE(s.flush());
    EXPECT_FALSE(s.lastSaveError());
    EXPECT_FALSE(s.hasUnsavedFailure());
    EXPECT_EQ(saved.back(), SnippetStore::GroupIDs{bad.id});
}

TEST_F(SnippetStoreLoadTest, RemovalsGoToTheTrash)
{
    auto& s = store();
    ASSERT_TRUE(s.load());
    // Written has a file on disk, while Never written exists only in memory; the flush still puts
    // both into the trash as files.
    const auto written = s.newGroup("Written");
    ASSERT_TRUE(s.flush());
    const auto unwritten = s.newGroup("Never written");
    saved.clear();

    s.removeGroup(written.id);
    s.removeGroup(unwritten.id);
    // Removal is deferred: the group stays queued until a flush moves its file.
    EXPECT_TRUE(s.isPendingRemoval(written.id));
    ASSERT_TRUE(s.flush());
    ASSERT_EQ(removed.size(), 1u);
    // Both ids arrive in one removal entry, and the flush also records an empty save because no
    // group needed writing.
    EXPECT_EQ(removed[0], (SnippetStore::GroupIDs{written.id, unwritten.id}));
    EXPECT_EQ(saved, (std::vector<SnippetStore::GroupIDs>{{}}));
    EXPECT_FALSE(s.isPendingRemoval(written.id));
    EXPECT_FALSE(std::filesystem::exists(layout().groupFile(written.id)));
    // Trash files are named after the group id, followed by this stamp and .json.
    const std::string stamp = "-2025-03-14T09-26-53.json";
    auto trashed = Schema::read<SnippetGroup>(layout().trashDirectory() / (written.id.toString() + stamp),
                                              Schema::FileKind::group);
    ASSERT_TRUE(trashed);
    EXPECT_EQ(trashed->payload.name, "Written");
    // The never-written group is serialized into the trash in full, equal to what newGroup
    // returned.
    auto kept = Schema::read<SnippetGroup>(layout().trashDirectory() / (unwritten.id.toString() + stamp),
                                           Schema::FileKind::group);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->payload, unwritten);
}

TEST_F(SnippetStoreLoadTest, RemovalThatCannotReachTheTrashStaysQueuedAndUnreported)
{
    auto& s = store();
    ASSERT_TRUE(s.load());
    const auto group = s.newGroup("G");
    ASSERT_TRUE(s.flush());
    // A file where the trash folder belongs.
    writeFile(layout().trashDirectory(), "not a folder");

    s.removeGroup(group.id);
    auto result = s.flush();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code(), StoreError::Code::folderFailed);
    EXPECT_TRUE(removed.empty());
    EXPECT_TRUE(s.isPendingRemoval(group.id));
    EXPECT_TRUE(std::filesystem::exists(layout().groupFile(group.id)));

    // With the folder freed, the taken trash name forces the next one: "-2" is added before .json,
    // and the earlier file keeps its bytes.
    std::filesystem::remove(layout().trashDirectory());
    // Something already holds the trash name: the move must not replace it.
    const auto trashName = layout().trashDirectory() / (group.id.toString() + "-2025-03-14T09-26-53.json");
    writeFile(trashName, "earlier trash");
    ASSERT_TRUE(s.flush());
    EXPECT_EQ(removed, (std::vector<SnippetStore::GroupIDs>{{group.id}}));
    EXPECT_FALSE(std::filesystem::exists(layout().groupFile(group.id)));
    EXPECT_FALSE(s.isPendingRemoval(group.id));
    EXPECT_EQ(readFile(trashName), "earlier trash");
    EXPECT_TRUE(
        std::filesystem::exists(layout().trashDirectory() / (group.id.toString() + "-2025-03-14T09-26-53-2.json")));
}

// Re-adding before the flush cancels the pending removal, so the flush writes the group's file and
// never creates the trash folder.
TEST_F(SnippetStoreLoadTest, ReAddingARemovedGroupWritesItInsteadOfTrashingIt)
{
    auto& s = store();
    ASSERT_TRUE(s.load());
    const auto group = s.newGroup("G");
    ASSERT_TRUE(s.flush());
    s.removeGroup(group.id);
    s.add(group);
    EXPECT_FALSE(s.isPendingRemoval(group.id));
    ASSERT_TRUE(s.flush());
    EXPECT_TRUE(removed.empty());
    EXPECT_TRUE(std::filesystem::exists(layout().groupFile(group.id)));
    EXPECT_FALSE(std::filesystem::exists(layout().trashDirectory()));
}

// seedIfEmpty numbers order by position, so A and B, both given 0, get 0 and 1. It writes the
// three files at once, leaves nothing pending and marks the prefix migration done.
TEST_F(SnippetStoreLoadTest, SeedingOnlyAnEmptyLibrary)
{
    auto& s = store();
    ASSERT_TRUE(s.load());
    ASSERT_TRUE(s.seedIfEmpty({makeGroup("A", 0), makeGroup("B", 0), makeGroup("C", 5)}));
    EXPECT_EQ(names(s.groups()), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(s.groups()[0].order, 0);
    EXPECT_EQ(s.groups()[1].order, 1);
    EXPECT_TRUE(s.settings().libraryPrefixMigrated);
    EXPECT_FALSE(s.hasPendingChanges());
    EXPECT_EQ(entries(layout().groupsDirectory()).size(), 3u);

    // On a library that already has groups, seeding succeeds but adds nothing and writes no file.
    ASSERT_TRUE(s.seedIfEmpty({makeGroup("D")}));
    EXPECT_EQ(s.groups().size(), 3u);
    EXPECT_EQ(entries(layout().groupsDirectory()).size(), 3u);
}

// changed fires once per kind of change; an editSettings call that leaves the settings equal sends
// nothing.
TEST_F(SnippetStoreLoadTest, ChangesAreAnnounced)
{
    auto& s = store();
    std::vector<StoreChange> changes;
    s.changed.connect([&](StoreChange change) { changes.push_back(change); });
    ASSERT_TRUE(s.load());
    changes.clear();
    s.newGroup("G");
    s.editSettings([](Settings& settings) { settings.scriptsEnabled = true; });
    s.editSettings([](Settings& settings) { settings.scriptsEnabled = true; }); // no change, no notice
    EXPECT_EQ(changes, (std::vector<StoreChange>{StoreChange::groups, StoreChange::settings}));
}
