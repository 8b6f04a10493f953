// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <unistd.h>

#include "SyncFixture.h"
#include "core/AtomicFile.h"
#include "core/Document.h"
#include "core/Schema.h"
#include "sync/FolderLibrarySync.h"
#include "sync/FolderNames.h"
#include "sync/GroupMerge.h"

using namespace typlark;
using namespace typlark::test;
namespace fs = std::filesystem;
using Activity = sync::SyncActivity;

namespace {

// One computer taking part: its library and its running folder engine, with
// the store's save hooks handed over as the application does.
struct Side {
    // The hooks are connected before any engine exists and check engine on each signal, so saves
    // and removals made before begin or after end are not forwarded. The lambdas capture this,
    // which is why a Side is only ever held through a unique_ptr and never moved.
    Side(core::Scheduler& scheduler, const core::Clock& clock)
        : machine(scheduler, clock)
    {
        machine.store.saved.connect([this](const auto& ids) {
            if (engine) {
                engine->localSaved(ids);
            }
        });
        machine.store.removed.connect([this](const auto& ids) {
            if (engine) {
                engine->localRemoved(ids);
            }
        });
    }
    core::SnippetStore& store() { return machine.store; }
    // Keeps only the kinds of the recorded activities, in order, so a test can compare the whole
    // sequence with one vector.
    std::vector<Activity::Kind> kinds() const
    {
        std::vector<Activity::Kind> out;
        for (const auto& a : activities) {
            out.push_back(a.kind);
        }
        return out;
    }

    Machine machine;
    std::shared_ptr<sync::FolderLibrarySync> engine;
    std::vector<Activity> activities;
    std::vector<fs::path> conflicts;
    std::vector<std::string> log;
    // Counts onLibraryChanged callbacks, so a test can check whether a pass changed the local
    // store.
    int libraryChanges = 0;
};

// Returns empty when the schema read fails, so a test can tell a missing or unreadable file from a
// group.
std::optional<core::SnippetGroup> fileGroup(const fs::path& file)
{
    auto read = core::Schema::read<core::SnippetGroup>(file, core::Schema::FileKind::group);
    if (!read) {
        return std::nullopt;
    }
    return read->payload;
}

} // namespace

class FolderSyncTest : public SyncTest {
protected:
    // Every side shares the fixture's scheduler and clock, so two sides run on one simulated time.
    std::unique_ptr<Side> side()
    {
        auto made = std::make_unique<Side>(scheduler, clock);
        return made;
    }
    // Builds the engine over the shared folder with a manual queue and records its activities,
    // library changes, log lines and conflict files in the Side. It then starts the engine and
    // settles. The callbacks capture s by reference, so s must outlive its engine. The ASSERT_TRUE
    // on a missing result returns only from this helper.
    void begin(Side& s, bool expectStarted = true)
    {
        sync::FolderSyncEngine::Options options;
        options.queue = core::SerialQueue::Mode::manual;
        s.engine = sync::FolderLibrarySync::make(s.store(), folder.path(), s.machine.stateDirectory(),
                                                 s.machine.conflictsDirectory(), false, context(), options);
        // Registering the queue is what lets settle and pump run the engine's work; without it
        // nothing the engine queues would happen.
        queues.push_back(&s.engine->engine().queue());
        s.engine->onActivity = [&s](const Activity& a) { s.activities.push_back(a); };
        s.engine->onLibraryChanged = [&s] { ++s.libraryChanges; };
        s.engine->log = [&s](const std::string& line) { s.log.push_back(line); };
        s.engine->reconciler().onConflict = [&s](const fs::path& file) { s.conflicts.push_back(file); };
        std::optional<sync::SyncResult> result;
        s.engine->start([&](sync::SyncResult r) { result = r; });
        settle();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->ok(), expectStarted);
    }
    // Stops, pumps until the stop callback has fired, and removes the queue from the fixture
    // before the engine is released, so the fixture never pumps a queue whose engine is gone.
    void end(Side& s)
    {
        bool stopped = false;
        s.engine->stop([&] { stopped = true; });
        pump();
        EXPECT_TRUE(stopped);
        std::erase(queues, &s.engine->engine().queue());
        s.engine.reset();
    }
    void syncNow(Side& s)
    {
        bool done = false;
        // The callback fires only once settle has run the whole pass.
        s.engine->syncNow([&] { done = true; });
        settle();
        EXPECT_TRUE(done);
    }
    // Copies the snippet at index, sets its content and saves it at the current time, which raises
    // the store's saved signal and so reaches localSaved. at() throws on a bad index.
    void edit(Side& s, const core::Uuid& groupID, std::size_t index, std::string content)
    {
        auto snip = s.store().group(groupID)->snippets.at(index);
        snip.content = std::move(content);
        s.store().update(snip, clock.now());
    }
    // The name the engine writes each group under: the UUID string plus ".json" in the groups
    // directory.
    fs::path file(const core::Uuid& id) const { return folder / "groups" / (id.toString() + ".json"); }

    TempDir folder;
};

// First start with two local groups: both files are written, nothing is left for upload,
// activities are one working followed by one synced per group, and a shadow copy of each group is
// kept in the state directory under "folder-" plus the folder's key.
TEST_F(FolderSyncTest, AFirstStartWritesEveryGroup)
{
    auto a = side();
    const auto g1 = group("One", {snippet("a")});
    const auto g2 = group("Two", {snippet("b")});
    a->store().add(g1);
    a->store().add(g2);
    begin(*a);
    EXPECT_TRUE(fs::exists(file(g1.id)));
    EXPECT_TRUE(fs::exists(file(g2.id)));
    EXPECT_FALSE(a->engine->reconciler().needsUpload(g1.id));
    EXPECT_EQ(a->kinds(), (std::vector{Activity::Kind::working, Activity::Kind::synced, Activity::Kind::synced}));
    EXPECT_TRUE(fs::exists(a->machine.stateDirectory() / ("folder-" + sync::FolderLibrarySync::key(folder.path()))
                           / "shadows" / (g1.id.toString() + ".json")));
}

// B holds the samples plus its own group when it joins a folder that A has already filled. The
// samples go to B's trash instead of the folder, while Mine is written and Work is pulled in.
TEST_F(FolderSyncTest, UntouchedSamplesGiveWayToTheFolder)
{
    auto a = side();
    const auto work = group("Work", {snippet("w")});
    a->store().add(work);
    begin(*a);

    auto b = side();
    for (const auto& g : samples.groups(kT0)) {
        b->store().add(g);
    }
    b->store().add(group("Mine", {snippet("m")}));
    // Lets the store's saves finish while B has no engine, so begin meets them as existing library
    // content.
    settle();
    begin(*b);
    EXPECT_TRUE(b->store().group(work.id));
    EXPECT_GE(b->libraryChanges, 1);
    std::vector<std::string> names;
    for (const auto& g : b->store().groups()) {
        names.push_back(g.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Mine", "Work"}));
    // One trash entry per sample group, and the folder holds only Work and Mine.
    EXPECT_EQ(entries(b->machine.root / "trash").size(), samples.groups(kT0).size());
    EXPECT_EQ(entries(folder / "groups").size(), 2u);
}

// A removal marker next to a group file that is still there does not remove the group on the next
// start.
TEST_F(FolderSyncTest, AMarkerBesideTheGroupFileRemovesNothing)
{
    auto a = side();
    const auto g = group("G", {snippet("a")});
    a->store().add(g);
    begin(*a);
    end(*a);
    // The marker is a copy of the group file, stamped kT0.
    fs::copy_file(file(g.id), folder / "groups" / sync::FolderNames::removalMarker(g.id, kT0));
    begin(*a);
    EXPECT_TRUE(a->store().group(g.id));
}

TEST_F(FolderSyncTest, EditsAbsorbFirstWhatAnotherMachineWrote)
{
    auto a = side();
    const auto g = group("G", {snippet("a", "one"), snippet("b", "two")});
    a->store().add(g);
    begin(*a);
    // An edit is written once and not reported back.
    a->activities.clear();
    // Activities are cleared first, so kinds() shows only what this edit caused: a single synced
    // entry.
    edit(*a, g.id, 0, "mine");
    settle();
    EXPECT_EQ(fileGroup(file(g.id))->snippets[0].content, "mine");
    EXPECT_EQ(a->kinds(), std::vector{Activity::Kind::synced});
    const int changesBefore = a->libraryChanges;
    // A pass right after the engine's own write finds nothing foreign, so the library is left
    // alone.
    syncNow(*a);
    EXPECT_EQ(a->libraryChanges, changesBefore);

    // Another machine rewrites the file; the next edit here merges with it.
    auto theirs = *fileGroup(file(g.id));
    // Only snippet 1 differs from what this side last wrote, and the local edit below touches only
    // snippet 0, so the merge keeps both changes without a conflict.
    theirs.snippets[1].content = "theirs";
    theirs.snippets[1].modifiedAt = kT0;
    ASSERT_TRUE(core::AtomicFile::write(core::Document<core::SnippetGroup>(1, theirs).encode(), file(g.id)));
    // The label edit then carries a time five seconds later than the earlier edit.
    clock.advance(5s);
    auto fresh = a->store().group(g.id)->snippets[0];
    fresh.label = "labelled";
    a->store().update(fresh, clock.now());
    settle();
    const auto written = fileGroup(file(g.id));
    EXPECT_EQ(written->snippets[0].label, "labelled");
    EXPECT_EQ(written->snippets[1].content, "theirs");
    // After the write, the library group and the file agree under syncEquals.
    EXPECT_TRUE(sync::syncEquals(*a->store().group(g.id), *written));
    EXPECT_TRUE(a->conflicts.empty());
}

TEST_F(FolderSyncTest, RemovalsOfSyncedGroupsLeaveMarkers)
{
    auto a = side();
    const auto synced = group("Synced", {snippet("a")});
    a->store().add(synced);
    begin(*a);
    const auto local = group("Local");
    // Stopping without end keeps the engine object, so the saved hook still forwards to it; the
    // group added now is saved while no pass runs.
    a->engine->stop([] {});
    pump();
    a->store().add(local); // saved while stopped: never synced
    settle();
    end(*a);
    begin(*a);
    end(*a);
    // Never synced from here: its shadow is dropped by hand to model it.
    auto b = side();
    b->store().add(group("Other"));
    begin(*b);
    const auto neverSynced = group("Never");
    b->store().add(neverSynced);
    // A group added and removed within one settle leaves no tombstone under deleted, since it
    // never reached the folder.
    b->store().removeGroup(neverSynced.id);
    settle();
    EXPECT_FALSE(fs::exists(b->machine.stateDirectory() / ("folder-" + sync::FolderLibrarySync::key(folder.path()))
                            / "deleted" / neverSynced.id.toString()));

    // B knows this group only from the folder. Removing it turns its file into one marker named
    // with the current time.
    b->store().removeGroup(synced.id);
    settle();
    EXPECT_FALSE(fs::exists(file(synced.id)));
    EXPECT_EQ(entries(folder / "groups").count(sync::FolderNames::removalMarker(synced.id, clock.now())), 1u);
}

TEST_F(FolderSyncTest, AReadOnlyFolderFailsEveryPassWithBothSentences)
{
    auto a = side();
    const auto g = group("G", {snippet("a")});
    a->store().add(g);
    begin(*a);
    // Permissions do not bind root: there, folders standing at the names the
    // engine writes make the same writes fail.
    const bool root = ::geteuid() == 0;
    // The removal below runs once the save debounce has passed.
    const auto marker = folder / "groups" / sync::FolderNames::removalMarker(g.id, clock.now() + 1200ms);
    // The real file is moved to a dot-prefixed name, which FolderNames ignores, and a directory
    // takes the group file's place, so the write cannot replace it.
    const auto blocker = folder / "groups" / ("." + g.id.toString() + ".json.blocked");
    if (root) {
        fs::rename(file(g.id), blocker);
        fs::create_directories(file(g.id) / "x");
        fs::create_directories(marker);
    } else {
        // Read and execute only: the folder can be listed, but no entry can be created or renamed.
        fs::permissions(folder / "groups", fs::perms::owner_read | fs::perms::owner_exec);
    }
    a->activities.clear();
    edit(*a, g.id, 0, "changed");
    settle();
    ASSERT_FALSE(a->activities.empty());
    EXPECT_EQ(a->activities.back().kind, Activity::Kind::failed);
    EXPECT_TRUE(a->activities.back().message.starts_with("Could not write to the sync folder: "))
        << a->activities.back().message;
    // After the failed write the group is still marked for upload.
    EXPECT_TRUE(a->engine->reconciler().needsUpload(g.id));

    a->activities.clear();
    a->store().removeGroup(g.id);
    settle();
    ASSERT_FALSE(a->activities.empty());
    // The failed removal's message is the first activity of its pass.
    EXPECT_TRUE(a->activities.front().message.starts_with("Could not mark a deleted group in the folder: "))
        << a->activities.front().message;
    // The tombstone stays; once the folder is writable the next pass sends it.
    if (root) {
        // Undoes the blockers and moves the real file back, so the folder is as it was before.
        fs::remove_all(file(g.id));
        fs::remove_all(marker);
        fs::rename(blocker, file(g.id));
    } else {
        fs::permissions(folder / "groups", fs::perms::owner_all);
    }
    // This pass sends the pending removal: the group file is gone and no shadows are left.
    syncNow(*a);
    EXPECT_FALSE(fs::exists(file(g.id)));
    EXPECT_TRUE(a->engine->reconciler().shadows().isEmpty());
}

TEST_F(FolderSyncTest, AfterStopNothingArrives)
{
    auto a = side();
    const auto g = group("G", {snippet("a", "one")});
    a->store().add(g);
    begin(*a);
    // The test holds its own reference, so the engine stays alive after stop.
    auto engine = a->engine;
    engine->stop([] {});
    pump();
    auto theirs = *fileGroup(file(g.id));
    theirs.snippets[0].content = "two";
    ASSERT_TRUE(core::AtomicFile::write(core::Document<core::SnippetGroup>(1, theirs).encode(), file(g.id)));
    bool done = false;
    engine->syncNow([&] { done = true; });
    // After stop, syncNow calls back at once without a pass, and the forced read below does not
    // change the store even though the file changed.
    EXPECT_TRUE(done); // at once
    engine->engine().readRemoteForTesting([] {});
    settle();
    EXPECT_EQ(a->store().group(g.id)->snippets[0].content, "one");
}

TEST_F(FolderSyncTest, APassUnderWayWhenSyncStopsEndsSafely)
{
    auto a = side();
    const auto g = group("G", {snippet("a", "one")});
    a->store().add(g);
    begin(*a);
    edit(*a, g.id, 0, "two");
    pump();
    manual.advance(600ms); // the flush hands the save over; its pass is queued
    // The test keeps the folder engine (and so the queue pump() drains).
    const auto transport = a->engine->engine().shared_from_this();
    a->engine->stop([] {});
    a->engine.reset(); // the owner lets go before the pass has run
    pump();
    std::erase(queues, &transport->queue());
    // The queued pass ran with the owner gone and still wrote the edit.
    EXPECT_EQ(fileGroup(file(g.id))->snippets.at(0).content, "two");
}

TEST_F(FolderSyncTest, TwoLibrariesOverOneFolder)
{
    auto a = side();
    auto b = side();
    const auto shared = group("Shared", {snippet("x", "one"), snippet("y", "two")});
    const auto doomed = group("Doomed", {snippet("d")});
    a->store().add(shared);
    a->store().add(doomed);
    begin(*a);
    // B starts with an empty library and takes both groups from the folder.
    begin(*b);
    ASSERT_TRUE(b->store().group(shared.id));
    ASSERT_TRUE(b->store().group(doomed.id));

    // Edits on both sides, in different snippets: B edits before it has
    // read A's change, and merges it when it writes.
    edit(*a, shared.id, 0, "a's");
    settle();
    edit(*b, shared.id, 1, "b's");
    settle();
    // B's write already merged A's edit into the file; A's pass now takes in B's change.
    syncNow(*a);
    for (Side* s : {a.get(), b.get()}) {
        const auto g = s->store().group(shared.id);
        EXPECT_EQ(g->snippets[0].content, "a's");
        EXPECT_EQ(g->snippets[1].content, "b's");
    }

    // A removal here reaches the other side through its marker.
    a->store().removeGroup(doomed.id);
    settle();
    syncNow(*b);
    EXPECT_FALSE(b->store().group(doomed.id));
    // On B the removed group goes to the trash.
    EXPECT_TRUE(fs::exists(b->machine.root / "trash"));

    // The same snippet changed on both: the later whole second wins, the
    // other version is set aside on the side that merged.
    edit(*a, shared.id, 0, "a again");
    settle();
    // Three seconds put B's edit in a later whole second than A's.
    clock.advance(3s);
    edit(*b, shared.id, 0, "b later");
    settle();
    // When B wrote, it merged with A's file. "b later" won, and A's version became B's conflict
    // file. A then reads "b later" with no conflict of its own.
    syncNow(*a);
    for (Side* s : {a.get(), b.get()}) {
        EXPECT_EQ(s->store().group(shared.id)->snippets[0].content, "b later");
    }
    ASSERT_EQ(b->conflicts.size(), 1u);
    EXPECT_EQ(fileGroup(b->conflicts[0])->snippets.at(0).content, "a again");
    EXPECT_TRUE(a->conflicts.empty());

    // A restart keeps the state: nothing is written again.
    end(*a);
    // Keeps the file's modification time, so the restart can be shown not to rewrite it.
    const auto stamp = fs::last_write_time(file(shared.id));
    begin(*a);
    EXPECT_EQ(fs::last_write_time(file(shared.id)), stamp);
    // The shadows are still there after the restart, because they live in the state directory.
    EXPECT_FALSE(a->engine->reconciler().shadows().isEmpty());
}

TEST_F(FolderSyncTest, FilesNotNamedForTheGroupTheyHoldAreLeftOut)
{
    auto a = side();
    auto b = side();
    const auto shared = group("Shared", {snippet("x", "one")});
    a->store().add(shared);
    begin(*a);
    begin(*b);
    // The file's text from before the edit, reused below as a stale copy.
    const std::string older = readFile(file(shared.id));
    edit(*a, shared.id, 0, "edited");
    a->store().add(snippet("y", "added"), shared.id);
    settle();
    syncNow(*b);
    ASSERT_EQ(b->store().group(shared.id)->snippets.size(), 2u);
    const std::string current = readFile(file(shared.id));

    // An older copy saved under another UUID name, a file of another name
    // whose payload claims the group, and a second spelling of the group's
    // own name.
    const std::string stray = core::Uuid::random().toString() + ".json";
    writeFile(folder / "groups" / stray, older);
    auto impostor = *fileGroup(file(shared.id));
    impostor.snippets = {snippet("x", "hijacked")};
    // The impostor carries a later modifiedAt, an hour after kT0, and different content, so taking
    // any of these files would undo the edit.
    impostor.modifiedAt = kT0 + std::chrono::hours(1);
    const std::string claimed = core::Uuid::random().toString() + ".json";
    writeFile(folder / "groups" / claimed, core::Document<core::SnippetGroup>(1, impostor).encode());
    std::string lower = shared.id.toString();
    // A lower-case spelling of the group's own name. classify accepts it as a group name, yet the
    // engine leaves it out because it is not the name the group is written under.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    lower += ".json";
    writeFile(folder / "groups" / lower, core::Document<core::SnippetGroup>(1, impostor).encode());

    a->log.clear();
    b->log.clear();
    // Two passes on each side show that the files stay left out and that each is logged only once.
    for (int pass = 0; pass < 2; ++pass) {
        syncNow(*a);
        syncNow(*b);
    }
    for (Side* s : {a.get(), b.get()}) {
        const auto g = s->store().group(shared.id);
        ASSERT_TRUE(g);
        ASSERT_EQ(g->snippets.size(), 2u);
        EXPECT_EQ(g->snippets[0].content, "edited");
        EXPECT_EQ(g->snippets[1].content, "added");
        EXPECT_TRUE(s->conflicts.empty());
        // One line per file, not one per pass.
        ASSERT_EQ(s->log.size(), 3u) << ::testing::PrintToString(s->log);
        for (const auto& name : {stray, claimed, lower}) {
            EXPECT_EQ(std::count_if(s->log.begin(), s->log.end(),
                                    [&](const std::string& line) { return line.find(name) != std::string::npos; }),
                      1)
                << name;
        }
    }
    EXPECT_EQ(readFile(file(shared.id)), current);
    // The group file plus the three foreign files; none of them is deleted.
    EXPECT_EQ(entries(folder / "groups").size(), 4u);

    // A fresh start reads them all again, and leaves them out again.
    end(*b);
    // A new engine logs each of the three files once again.
    b->log.clear();
    begin(*b);
    EXPECT_EQ(b->store().group(shared.id)->snippets[0].content, "edited");
    EXPECT_EQ(b->log.size(), 3u);
    EXPECT_EQ(readFile(file(shared.id)), current);
}

TEST_F(FolderSyncTest, AGroupFileHoldingAnotherGroupIsWrittenOverByTheNextEdit)
{
    auto a = side();
    const auto mine = group("Mine", {snippet("m", "mine")});
    const auto other = group("Other", {snippet("o", "other")});
    a->store().add(mine);
    a->store().add(other);
    begin(*a);
    const std::string otherFile = readFile(file(other.id));
    // Mine's file now holds Other's group. The pass applies it to neither group and logs one line.
    writeFile(file(mine.id), otherFile);
    syncNow(*a);
    EXPECT_EQ(a->store().group(mine.id)->snippets.at(0).content, "mine");
    EXPECT_EQ(a->store().group(other.id)->snippets.at(0).content, "other");
    EXPECT_EQ(a->log.size(), 1u);

    edit(*a, mine.id, 0, "mine again");
    settle();
    // The next edit writes mine's own group over it and leaves Other's file untouched.
    const auto written = fileGroup(file(mine.id));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->id, mine.id);
    EXPECT_EQ(written->snippets.at(0).content, "mine again");
    EXPECT_EQ(readFile(file(other.id)), otherFile);
}
