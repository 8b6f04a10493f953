// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "SnippetBuilder.h"
#include "StoreTempDir.h"
#include "core/VersionStore.h"

using namespace typlark::core;
using namespace std::chrono_literals;
using typlark::test::TempDir;
using typlark::test::writeFile;

namespace {

// 1,741,176,000 seconds after the clock's epoch, given whole so that file names end in .000.
const Date kNoon = Date{} + std::chrono::seconds(1'741'176'000); // 2025-03-05T12:00:00Z

Snippet makeSnippet(std::string content)
{
    // The creation day lies before every save the tests make.
    return typlark::test::SnippetBuilder("sig", std::move(content)).label("Sig").created(kNoon - 24h);
}

void setMtime(const std::filesystem::path& file, Date date)
{
    // Only whole seconds reach the file: a fractional part of the date is dropped, and both the
    // access and modification times get the same value.
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
    const timespec times[2] = {{secs, 0}, {secs, 0}};
    // A failed ASSERT only returns from this helper; the calling test goes on.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

} // namespace

TEST(VersionStoreTest, FileNameIsTheInstantWithMilliseconds)
{
    // kNoon plus 2 h 7 min 9 s 123 ms gives 14:07:09.123. Colons become hyphens and the
    // milliseconds stay, so saves in the same second get different names.
    EXPECT_EQ(VersionStore::fileName(kNoon + 2h + 7min + 9s + 123ms), "2025-03-05T14-07-09.123.json");
}

TEST(VersionStoreTest, RecordsCoalesceWithinTheWindow)
{
    TempDir dir;
    const VersionStore versions{StoreLayout(dir.path())};
    const Snippet snippet = makeSnippet("v1");

    // The outer result reports an I/O failure; the inner bool says whether a new file was written.
    auto first = versions.record(snippet, kNoon);
    ASSERT_TRUE(first);
    EXPECT_TRUE(*first);
    // The window is kept per snippet id, so a different snippet saves at the same instant.
    auto tooSoon = versions.record(makeSnippet("other"), kNoon); // another snippet has its own window
    ASSERT_TRUE(tooSoon);
    EXPECT_TRUE(*tooSoon);

    Snippet later = snippet;
    later.content = "v2";
    // 119 s falls inside the 120 s window and writes nothing. At exactly 120 s the window has
    // closed, and a second file is written.
    auto at119 = versions.record(later, kNoon + 119s);
    ASSERT_TRUE(at119);
    EXPECT_FALSE(*at119);
    EXPECT_EQ(versions.versionsFor(snippet.id).size(), 1u);
    auto at120 = versions.record(later, kNoon + 120s);
    ASSERT_TRUE(at120);
    EXPECT_TRUE(*at120);

    const auto list = versions.versionsFor(snippet.id);
    ASSERT_EQ(list.size(), 2u);
    // The list is newest first, and the name comes from the save instant, 12:02:00.000.
    EXPECT_EQ(list[0].savedAt, kNoon + 120s);
    EXPECT_EQ(list[0].file.filename(), "2025-03-05T12-02-00.000.json");
    auto loaded = versions.load(list[0]);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, later);
    auto oldest = versions.load(list[1]);
    ASSERT_TRUE(oldest);
    EXPECT_EQ(oldest->content, "v1");
}

TEST(VersionStoreTest, RemovalIsRecordedInsideTheWindowWithoutOverwriting)
{
    TempDir dir;
    const VersionStore versions{StoreLayout(dir.path())};
    const Snippet snippet = makeSnippet("before edit");
    ASSERT_TRUE(versions.record(snippet, kNoon));
    Snippet last = snippet;
    last.content = "last text";
    // A removal is saved even inside the window, and at the same millisecond it makes a second
    // file rather than replacing the first.
    auto removed = versions.recordRemoved(last, kNoon); // same millisecond
    ASSERT_TRUE(removed);
    EXPECT_TRUE(*removed);
    const auto list = versions.versionsFor(snippet.id);
    ASSERT_EQ(list.size(), 2u);
    auto newest = versions.load(list[0]);
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->content, "last text");
}

TEST(VersionStoreTest, ListingSkipsTemporaryFilesAndSortsNewestFirst)
{
    TempDir dir;
    const VersionStore versions{StoreLayout(dir.path())};
    const auto id = Uuid::random();
    // An id with no folder yields an empty list, not an error.
    EXPECT_TRUE(versions.versionsFor(id).empty());

    const auto folder = versions.folderFor(id);
    writeFile(folder / "a.json", "{}");
    writeFile(folder / "b.json", "{}");
    // Hidden temporary files and non-JSON files are left out of the listing.
    writeFile(folder / ".b.json.0D6B1B3C-1B52-4C5B-9C1E-3E1B6A3F0C11.tmp", "{}");
    writeFile(folder / "notes.txt", "x");
    setMtime(folder / "a.json", kNoon - 1h); // 11:00
    setMtime(folder / "b.json", kNoon - 2h); // 10:00
    const auto list = versions.versionsFor(id);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].file.filename(), "a.json");
    EXPECT_EQ(list[1].file.filename(), "b.json");
    // For a file whose name is no timestamp, savedAt comes from its modification time.
    EXPECT_EQ(list[1].savedAt, kNoon - 2h);
}

TEST(VersionStoreTest, LoadRefusesANewerSchema)
{
    TempDir dir;
    const VersionStore versions{StoreLayout(dir.path())};
    // load reads the path it is given; the folder need not match a real id.
    const auto file = dir / "versions/X/v.json";
    // Schema version 2 is refused as newer than this app.
    writeFile(file, R"({"schemaVersion": 2, "payload": {}})");
    auto loaded = versions.load({file, kNoon});
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().code(), StoreError::Code::newerThanThisApp);
}

TEST(VersionStoreTest, SweepDeletesExpiredFilesAndEmptiedFolders)
{
    TempDir dir;
    const VersionStore versions{StoreLayout(dir.path())};
    const auto root = dir / "versions";
    // A holds only an expired file, B one expired and one kept, and C only a hidden temporary
    // file; plain.json sits outside any per-snippet folder.
    writeFile(root / "A/old.json", "{}");
    writeFile(root / "B/old.json", "{}");
    writeFile(root / "B/keep.json", "{}");
    writeFile(root / "C/.x.tmp", "{}");
    writeFile(root / "plain.json", "{}");
    const Date now = kNoon;
    // One second past 90 days expires, while exactly 90 days stays, so a file's age must exceed
    // the retention.
    setMtime(root / "A/old.json", now - 90 * 24h - 1s);
    setMtime(root / "B/old.json", now - 90 * 24h - 1s);
    setMtime(root / "B/keep.json", now - 90 * 24h); // exactly the retention: stays
    setMtime(root / "C/.x.tmp", now - 100 * 24h); // any extension counts
    setMtime(root / "plain.json", now - 100 * 24h);

    // Three files go: A/old, B/old and C/.x.tmp. A and C are left empty and removed, B keeps its
    // folder, and plain.json at the root is not swept despite its age.
    EXPECT_EQ(versions.sweep(now), 3);
    EXPECT_FALSE(std::filesystem::exists(root / "A"));
    EXPECT_FALSE(std::filesystem::exists(root / "C"));
    EXPECT_TRUE(std::filesystem::exists(root / "B/keep.json"));
    EXPECT_FALSE(std::filesystem::exists(root / "B/old.json"));
    EXPECT_TRUE(std::filesystem::exists(root / "plain.json"));
    // A root that does not exist sweeps nothing and returns 0.
    EXPECT_EQ(VersionStore{StoreLayout(dir / "nothing")}.sweep(now), 0);
}
