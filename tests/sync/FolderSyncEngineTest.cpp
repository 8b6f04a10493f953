// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../support/Umask.h"
#include "SyncFixture.h"
#include "core/Document.h"
#include "sync/FolderNames.h"
#include "sync/FolderSyncEngine.h"

using namespace typlark;
using namespace typlark::test;
namespace fs = std::filesystem;
using Kind = sync::FolderNames::Entry::Kind;

// Upper- and lower-case UUID names both count as group files. A marker needs a valid UUID in
// front. Dot-prefixed, temporary, backup and upper-case extension names are ignored. Group and
// removal entries must also carry the id.
TEST(FolderNames, Classification)
{
    const auto id = core::Uuid::fromString("5B0E41C2-9A37-4D8E-B1F6-3C2D7A9E0F14").value();
    const std::string upper = id.toString();
    const std::string lower = "5b0e41c2-9a37-4d8e-b1f6-3c2d7a9e0f14";
    const struct {
        std::string name;
        Kind kind;
    } rows[] = {
        {upper + ".json", Kind::group},
        {lower + ".json", Kind::group},
        {upper + ".removed-2025-03-04T05-06-07.json", Kind::removal},
        {"x.removed-2025-03-04T05-06-07.json", Kind::ignored},
        {"x.json", Kind::ignored},
        {".hidden.json", Kind::ignored},
        {"." + upper + ".json.icloud", Kind::ignored},
        {"." + upper + ".json.0A1B.tmp", Kind::ignored},
        {"notes.txt", Kind::ignored},
        {upper + ".JSON", Kind::ignored},
        {upper + ".json.bak", Kind::ignored},
    };
    for (const auto& row : rows) {
        const auto entry = sync::FolderNames::classify(row.name);
        EXPECT_EQ(entry.kind, row.kind) << row.name;
        if (row.kind != Kind::ignored) {
            EXPECT_EQ(entry.id, id) << row.name;
        }
    }
    // removalMarker for this instant, in seconds from Date's epoch, must produce exactly the
    // removal row's name, so naming and classifying agree.
    EXPECT_EQ(sync::FolderNames::removalMarker(id, core::Date{} + std::chrono::seconds(1'741'064'767)),
              upper + ".removed-2025-03-04T05-06-07.json");
}

class FolderEngineTest : public SyncTest {
protected:
    // Each test starts with a started engine over an empty temporary folder.
    FolderEngineTest() { engine = make(); }

    // No watches and a manual queue, so the folder is read only when a test asks. The handler
    // records each report of changed groups and removed ids and acknowledges it at once through
    // done.
    std::shared_ptr<sync::FolderSyncEngine> make()
    {
        sync::FolderSyncEngine::Options options;
        options.watches = false;
        options.queue = core::SerialQueue::Mode::manual;
        auto made = sync::FolderSyncEngine::make(folder.path(), main, clock, workers, options);
        queues.push_back(&made->queue());
        made->handlers([this](auto changed, auto removed, auto done) {
            reports.push_back({std::move(changed), std::move(removed)});
            done();
        });
        // Seeded with an error, so a start that never calls back fails the check.
        sync::SyncResult started = sync::SyncError("not run");
        made->start([&](sync::SyncResult r) { started = r; });
        pump();
        EXPECT_TRUE(started);
        return made;
    }

    sync::FolderSyncEngine::Snapshot snapshot(sync::FolderSyncEngine& e)
    {
        sync::FolderSyncEngine::Snapshot out;
        // The snapshot is answered through the queue, so it is empty until pump runs.
        e.snapshot([&](auto s) { out = std::move(s); });
        pump();
        return out;
    }
    // Reads the folder; returns the report, if any.
    std::optional<sync::FolderSyncEngine::Snapshot> read()
    {
        reports.clear();
        bool finished = false;
        // A read makes at most one report; no report means nothing new was seen.
        engine->readRemoteForTesting([&] { finished = true; });
        pump();
        EXPECT_TRUE(finished);
        EXPECT_LE(reports.size(), 1u);
        if (reports.empty()) {
            return std::nullopt;
        }
        return reports.front();
    }
    sync::SyncResult push(const core::SnippetGroup& g)
    {
        // The error seed makes a push that never answers count as failed; remove below does the
        // same.
        sync::SyncResult out = sync::SyncError("not run");
        engine->push(g, [&](sync::SyncResult r) { out = r; });
        pump();
        return out;
    }
    sync::SyncResult remove(const core::Uuid& id)
    {
        sync::SyncResult out = sync::SyncError("not run");
        engine->remove(id, [&](sync::SyncResult r) { out = r; });
        pump();
        return out;
    }
    fs::path file(const core::Uuid& id) const { return folder / "groups" / (id.toString() + ".json"); }
    // Another machine's atomic write.
    void foreignWrite(const core::SnippetGroup& g, std::optional<timespec> mtime = std::nullopt)
    {
        // The dot-prefixed temp name is ignored by classification, and the rename replaces the
        // group file in one step.
        const auto temp = folder / "groups" / ".incoming.tmp";
        writeFile(temp, core::Document<core::SnippetGroup>(1, g).encode());
        if (mtime) {
            // Sets both the access and the modification time; flag 0 follows symlinks.
            const timespec times[2] = {*mtime, *mtime};
            ASSERT_EQ(::utimensat(AT_FDCWD, temp.c_str(), times, 0), 0);
        }
        fs::rename(temp, file(g.id));
    }
    static timespec mtimeOf(const fs::path& path)
    {
        // The stat result is not checked; on failure the zeroed struct gives a zero time.
        struct stat info { };
        ::stat(path.c_str(), &info);
        return info.st_mtim;
    }

    TempDir folder;
    std::shared_ptr<sync::FolderSyncEngine> engine;
    std::vector<sync::FolderSyncEngine::Snapshot> reports;
};

TEST_F(FolderEngineTest, StartMakesTheGroupsFolderAndAnEmptySnapshot)
{
    EXPECT_TRUE(fs::is_directory(folder / "groups"));
    const auto s = snapshot(*engine);
    EXPECT_TRUE(s.groups.empty());
    EXPECT_TRUE(s.removed.empty());
    EXPECT_EQ(engine->name(), "Folder");
}

TEST_F(FolderEngineTest, AMarkerBesideItsGroupFile)
{
    auto g = group("G");
    ASSERT_TRUE(push(g));
    const auto marker = folder / "groups" / sync::FolderNames::removalMarker(g.id, kT0);
    fs::copy_file(file(g.id), marker);
    // A later read does not report the removal of a group whose file is
    // there; it reports the group once its file is new.
    EXPECT_FALSE(read());
    g.name = "Written again";
    foreignWrite(g);
    const auto report = read();
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->removed.empty());
    EXPECT_EQ(report->groups.at(0).name, "Written again");
    // The snapshot lists it all the same; the owner filters.
    auto fresh = make();
    const auto s = snapshot(*fresh);
    EXPECT_EQ(s.removed, std::vector<core::Uuid>{g.id});
    EXPECT_EQ(s.groups.size(), 1u);
}

TEST_F(FolderEngineTest, MarkersAndRemovals)
{
    const auto g = group("G");
    ASSERT_TRUE(push(g));
    const auto marker = folder / "groups" / sync::FolderNames::removalMarker(g.id, kT0 - std::chrono::hours(1));
    // Renaming the file into a marker stamped an hour earlier stands in for a removal made
    // elsewhere.
    fs::rename(file(g.id), marker);
    const auto first = read();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->removed, std::vector<core::Uuid>{g.id});
    EXPECT_FALSE(read()); // once only
    auto fresh = make();
    EXPECT_EQ(snapshot(*fresh).removed, std::vector<core::Uuid>{g.id});

    // A group file that vanishes without a marker is not a removal.
    const auto h = group("H");
    ASSERT_TRUE(push(h));
    // The file is deleted without a marker.
    fs::remove(file(h.id));
    EXPECT_FALSE(read());
}

TEST_F(FolderEngineTest, RemovingWritesAMarkerNeverReportedBack)
{
    const auto g = group("G");
    // Removing a group with no file succeeds and writes nothing.
    EXPECT_TRUE(remove(g.id)); // no file: nothing to mark
    EXPECT_TRUE(entries(folder / "groups").empty());
    ASSERT_TRUE(push(g));
    EXPECT_TRUE(remove(g.id));
    // The marker is named with the clock's current time, kT0.
    EXPECT_EQ(entries(folder / "groups"), std::set<std::string>{sync::FolderNames::removalMarker(g.id, kT0)});
    EXPECT_FALSE(read());
    // Written again and removed again within the same second: the marker's
    // name is taken, so the move fails instead of replacing it.
    ASSERT_TRUE(push(g));
    // The failed remove leaves the group file in place.
    EXPECT_FALSE(remove(g.id));
    EXPECT_TRUE(fs::exists(file(g.id)));
}

TEST_F(FolderEngineTest, OwnWritesAreNotEchoedForeignRewritesAre)
{
    auto g = group("G", {snippet("a", "one")});
    ASSERT_TRUE(push(g));
    EXPECT_FALSE(read());

    // Another machine writes an older modification time.
    const auto before = mtimeOf(file(g.id));
    g.snippets[0].content = "two";
    // An older modification time is still reported, so a change is not judged by a newer time.
    foreignWrite(g, timespec{before.tv_sec - 3600, 0});
    auto report = read();
    ASSERT_TRUE(report);
    ASSERT_EQ(report->groups.size(), 1u);
    EXPECT_EQ(report->groups[0].snippets[0].content, "two");
    EXPECT_FALSE(read());

    // Same time to the nanosecond, same size, but a new file (coarse clocks).
    const auto same = mtimeOf(file(g.id));
    g.snippets[0].content = "six";
    // "two" and "six" have the same length, so size and time both match. The read still reports
    // the rewrite, so a change is not judged by those two alone.
    foreignWrite(g, same);
    report = read();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->groups.at(0).snippets[0].content, "six");
}

// A file with a higher schemaVersion is skipped on every read until a readable file replaces it.
TEST_F(FolderEngineTest, ANewerSchemaIsSkippedUntilReplaced)
{
    const auto g = group("G", {snippet("a", "fine")});
    writeFile(file(g.id), R"({"payload": {}, "schemaVersion": 99})");
    EXPECT_FALSE(read());
    EXPECT_FALSE(read());
    foreignWrite(g);
    const auto report = read();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->groups.at(0).id, g.id);
}

// A symlink to a file outside, a FIFO and a 65 MiB file are all left out of snapshot, read and
// current; only the small regular file is listed.
TEST_F(FolderEngineTest, OnlyRegularFilesOfAtMost64MiBAreRead)
{
    TempDir outside;
    const auto linked = group("Linked");
    writeFile(outside / "g.json", core::Document<core::SnippetGroup>(1, linked).encode());
    fs::create_symlink(outside / "g.json", file(linked.id));

    const auto fifo = core::Uuid::random();
    // Opening a FIFO for reading blocks until a writer appears, so the snapshot returning shows it
    // was not waited on.
    ASSERT_EQ(::mkfifo(file(fifo).c_str(), 0600), 0);

    // 65 MiB of a valid envelope followed by spaces.
    const auto big = group("Big");
    {
        const auto path = file(big.id);
        writeFile(path, core::Document<core::SnippetGroup>(1, big).encode());
        fs::resize_file(path, 65ull * 1024 * 1024);
    }
    const auto fine = group("Fine");
    foreignWrite(fine);

    const auto s = snapshot(*engine);
    ASSERT_EQ(s.groups.size(), 1u);
    EXPECT_EQ(s.groups[0].id, fine.id);
    EXPECT_FALSE(read());
    // Seeded with the linked group, so an empty value shows that current answered with nothing.
    std::optional<core::SnippetGroup> current = linked;
    engine->current(linked.id, [&](auto g) { current = std::move(g); });
    pump();
    EXPECT_FALSE(current);
}

TEST_F(FolderEngineTest, AFolderThatCannotHoldGroupsFailsToStart)
{
    TempDir other;
    // A plain file where the groups folder should be makes start fail with a non-empty message.
    writeFile(other / "groups", "a file where the folder should be");
    sync::FolderSyncEngine::Options options;
    options.watches = false;
    options.queue = core::SerialQueue::Mode::manual;
    auto blocked = sync::FolderSyncEngine::make(other.path(), main, clock, workers, options);
    queues.push_back(&blocked->queue());
    std::optional<sync::SyncResult> result;
    blocked->start([&](sync::SyncResult r) { result = r; });
    pump();
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    EXPECT_FALSE(result->error().message().empty());
}

// The shared folder is the user's to share, with other people perhaps: what
// sync writes there follows the umask, unlike the library's own files.
TEST_F(FolderEngineTest, WhatIsWrittenToTheSharedFolderFollowsTheUmask)
{
    // With mask 022 the file must be 0644 and the folder 0755; with 002 they must be 0664 and
    // 0775.
    for (const mode_t mask : {mode_t{022}, mode_t{002}}) {
        TempDir shared;
        std::optional<Umask> umask(std::in_place, mask);
        sync::FolderSyncEngine::Options options;
        options.watches = false;
        options.queue = core::SerialQueue::Mode::manual;
        auto other = sync::FolderSyncEngine::make(shared.path(), main, clock, workers, options);
        queues.push_back(&other->queue());
        other->start([](sync::SyncResult) {});
        const auto g = group("G");
        other->push(g, [](sync::SyncResult) {});
        pump();
        // The Umask object is released before the checks, so the stat calls and later iterations
        // run outside it.
        umask.reset();
        struct stat file { };
        struct stat folder { };
        ASSERT_EQ(::stat((shared / "groups" / (g.id.toString() + ".json")).c_str(), &file), 0);
        ASSERT_EQ(::stat((shared / "groups").c_str(), &folder), 0);
        EXPECT_EQ(file.st_mode & 0777, 0666 & ~mask);
        EXPECT_EQ(folder.st_mode & 0777, 0777 & ~mask);
        // Unregisters the queue before the engine goes out of scope at the end of the iteration.
        std::erase(queues, &other->queue());
    }
}
