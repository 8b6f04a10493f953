// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "SyncFixture.h"
#include "core/Document.h"
#include "core/Schema.h"
#include "sync/ConflictFile.h"
#include "sync/ShadowStore.h"

using namespace typlark;
using namespace typlark::test;
namespace fs = std::filesystem;

namespace {

// Encodes the group in a Document envelope, the form the store's shadow files hold, so a
// hand-written file reads like one the store wrote.
std::string envelope(const core::SnippetGroup& g)
{
    return core::Document<core::SnippetGroup>(1, g).encode();
}

// Casting to unsigned char before std::tolower avoids undefined behaviour for bytes above 127; the
// test uses this to write a tombstone name in lower case.
std::string lower(std::string text)
{
    for (auto& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

} // namespace

// The store takes a shadow's group id from the file's content, not its name, and skips files it
// cannot use: a .txt file, a .JSON extension, unparsable JSON, and a tombstone name that is not a
// uuid.
TEST(ShadowStore, LoadsShadowsByTheIdInsideAndIgnoresOtherFiles)
{
    TempDir dir;
    const auto kept = group("Kept", {snippet("a")});
    const auto stray = group("Stray");
    // A shadow under another group's name still belongs to the group inside.
    writeFile(dir / "shadows" / (core::Uuid::random().toString() + ".json"), envelope(kept));
    writeFile(dir / "shadows" / "notes.txt", envelope(stray));
    writeFile(dir / "shadows" / (stray.id.toString() + ".JSON"), envelope(stray));
    writeFile(dir / "shadows" / "broken.json", "{ not json");
    const auto tomb = core::Uuid::random();
    writeFile(dir / "deleted" / lower(tomb.toString()), "");
    writeFile(dir / "deleted" / "not-a-uuid", "");

    sync::ShadowStore shadows(dir.path());
    // ASSERT rather than EXPECT, so a null result stops the test before the next line dereferences
    // it.
    ASSERT_NE(shadows.group(kept.id), nullptr);
    EXPECT_EQ(*shadows.group(kept.id), kept);
    // The stray group is on disk twice, as notes.txt and as an upper-case .JSON file, and neither
    // copy is loaded.
    EXPECT_EQ(shadows.group(stray.id), nullptr);
    // Only the kept group counts; broken.json adds no entry and does not fail the load.
    EXPECT_EQ(shadows.ids().size(), 1u);
    EXPECT_EQ(shadows.tombstoned(), std::vector<core::Uuid>{tomb});

    // A lower-case tombstone written elsewhere is cleared as well.
    shadows.clearTombstone(tomb);
    // Clearing removes just the matching tombstone file; the non-uuid file stays, so exactly one
    // entry is left.
    EXPECT_TRUE(entries(dir / "deleted").contains("not-a-uuid"));
    EXPECT_EQ(entries(dir / "deleted").size(), 1u);
}

TEST(ShadowStore, ChangesReachTheDiskAndANewStoreReadsThem)
{
    TempDir dir;
    const auto g = group("G", {snippet("a")});
    const auto gone = core::Uuid::random();
    {
        sync::ShadowStore shadows(dir.path());
        EXPECT_TRUE(shadows.isEmpty());
        shadows.save(g);
        shadows.tombstone(gone);
        shadows.tombstone(g.id);
        // Tombstoning and then clearing g.id leaves only `gone`, on disk as well as in memory.
        shadows.clearTombstone(g.id);
    }
    sync::ShadowStore again(dir.path());
    ASSERT_NE(again.group(g.id), nullptr);
    EXPECT_EQ(*again.group(g.id), g);
    EXPECT_EQ(again.tombstoned(), std::vector<core::Uuid>{gone});
    // The tombstone file is named by the default toString() spelling of the id.
    EXPECT_EQ(entries(dir / "deleted"), std::set<std::string>{gone.toString()});

    // remove() drops the in-memory group and deletes its shadow file.
    again.remove(g.id);
    EXPECT_EQ(again.group(g.id), nullptr);
    EXPECT_TRUE(entries(dir / "shadows").empty());

    again.save(g);
    // removeAll() deletes both subfolders but leaves the root directory in place.
    again.removeAll();
    EXPECT_TRUE(again.isEmpty());
    EXPECT_FALSE(fs::exists(dir / "shadows"));
    EXPECT_FALSE(fs::exists(dir / "deleted"));
    EXPECT_TRUE(fs::exists(dir.path()));
}

// Both writes fall within the same second (kT0 + 300 ms and kT0 + 700 ms), so the second file gets
// a "-2" suffix. stampOf strips that suffix and gives back the stamp to the second, and groupOf
// parses the id prefix.
TEST(ConflictFiles, TwoKeepsInOneSecondLeaveTwoFilesListedInOrder)
{
    TempDir dir;
    auto aside = group("G", {snippet("a", "first")});
    const auto at = kT0 + 300ms;
    const auto first = sync::ConflictFile::write(aside, dir / "conflicts", at);
    aside.snippets = {snippet("a", "second")};
    const auto second = sync::ConflictFile::write(aside, dir / "conflicts", at + 400ms);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->filename().string(), aside.id.toString() + ".conflict-2025-03-14T09-26-53.json");
    EXPECT_EQ(second->filename().string(), aside.id.toString() + ".conflict-2025-03-14T09-26-53-2.json");
    EXPECT_EQ(sync::ConflictFile::stampOf(second->filename().string()), "2025-03-14T09-26-53");
    EXPECT_EQ(sync::ConflictFile::groupOf(second->filename().string()), aside.id);

    // The first file still holds "first", so the second write made a new file and did not
    // overwrite the first.
    auto read = core::Schema::read<core::SnippetGroup>(*first, core::Schema::FileKind::group);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->payload.snippets.at(0).content, "first");

    // a.json does not match the conflict naming, so list() leaves it out. A missing folder gives
    // an empty list rather than an error.
    writeFile(dir / "conflicts" / "a.json", "{}");
    EXPECT_EQ(sync::ConflictFile::list(dir / "conflicts"), (std::vector<fs::path>{*first, *second}));
    EXPECT_TRUE(sync::ConflictFile::list(dir / "missing").empty());
}

TEST(ConflictFiles, AReadOnlyFolderWritesNothing)
{
    TempDir dir;
    // Permissions do not bind root; a file in the folder's place fails the
    // same way there.
    if (::geteuid() == 0) {
        writeFile(dir / "conflicts", "");
    } else {
        fs::create_directories(dir / "conflicts");
        // Read and execute without write lets the folder be listed but blocks creating files in
        // it.
        fs::permissions(dir / "conflicts", fs::perms::owner_read | fs::perms::owner_exec);
    }
    // A write that fails yields a false result and leaves no partial file behind.
    EXPECT_FALSE(sync::ConflictFile::write(group("G"), dir / "conflicts", kT0));
    EXPECT_TRUE(entries(dir / "conflicts").empty());
}
