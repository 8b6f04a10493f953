// SPDX-License-Identifier: GPL-3.0-or-later
// Who may read the library: with the usual umask (022) everything Typlark
// keeps in its folder is the user's alone (0700 folders, 0600 files), a
// library an earlier version left readable is tightened at start, and
// backups and restores never widen a mode. What the user keeps there that
// is not Typlark's (their own files, a sync folder, the targets of links)
// keeps its mode.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "../support/Umask.h"
#include "StoreFixture.h"
#include "core/BackupManager.h"
#include "core/Document.h"
#include "core/FlightRecorder.h"
#include "core/Schema.h"

using namespace typlark::core;
using namespace typlark::test;
namespace fs = std::filesystem;

namespace {

mode_t modeOf(const fs::path& path)
{
    struct stat st { };
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Every file and folder under the folder (links not followed, `skip`
// left out) that others than the user may read, with its mode.
std::map<std::string, mode_t> readableByOthers(const fs::path& folder, const std::set<std::string>& skip = {})
{
    std::map<std::string, mode_t> out;
    if ((modeOf(folder) & 077) != 0) {
        out["."] = modeOf(folder);
    }
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string name = fs::relative(it->path(), folder).string();
        if (skip.contains(name)) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_symlink()) {
            continue;
        }
        if ((modeOf(it->path()) & 077) != 0) {
            out[name] = modeOf(it->path());
        }
    }
    return out;
}

void writeWithMode(const fs::path& file, std::string_view bytes, mode_t mode)
{
    writeFile(file, bytes);
    fs::permissions(file, static_cast<fs::perms>(mode));
}

class LibraryPrivacy : public StoreTest {
protected:
    LibraryPrivacy()
        : manager(layout())
    {
        manager.now = [this] { return clock.now(); };
    }
    Umask umask{022};
    BackupManager manager;
};

} // namespace

TEST_F(LibraryPrivacy, AnOldWorldReadableLibraryIsTightenedAtStartAndWhatIsNotOursIsLeftAlone)
{
    const fs::path root = layout().root();
    const auto group = makeGroup("Work", 1, {makeSnippet("sig", "Best regards")});
    // As an earlier version left it under umask 022.
    fs::permissions(root, static_cast<fs::perms>(0755));
    writeWithMode(layout().settingsFile(),
                  R"({"payload":{"sync":{"mode":"folder","folderPath":")" + (root / "Shared").string()
                      + R"(","unresolvedConflicts":[]}},"schemaVersion":1})",
                  0644);
    writeWithMode(layout().groupFile(group.id), Document<SnippetGroup>(Schema::current, group).encode(), 0644);
    writeWithMode(layout().versionsDirectory() / group.snippets[0].id.toString() / "2025-01-01T10-00-00.000.json",
                  R"({"payload":{},"schemaVersion":1})", 0644);
    writeWithMode(layout().diagnosticsDirectory() / "flight.jsonl", "{}\n", 0644);
    writeWithMode(layout().backupsDirectory() / "2025-01-01 10.00.00" / "settings.json", "{}", 0644);
    writeWithMode(root / "sync" / "conflicts" / "x.json", "{}", 0644);
    for (const char* folder : {"groups", "versions", "diagnostics", "backups", "backups/2025-01-01 10.00.00", "sync"}) {
        fs::permissions(root / folder, static_cast<fs::perms>(0755));
    }
    // Not Typlark's: a file of the user's, the sync folder they put here,
    // and the file a link in the groups folder points to.
    writeWithMode(root / "notes.txt", "mine", 0644);
    writeWithMode(root / "Shared" / "groups" / "shared.json", "{}", 0664);
    TempDir elsewhere;
    writeWithMode(elsewhere / "linked.json", Document<SnippetGroup>(Schema::current, makeGroup("Linked")).encode(),
                  0644);
    fs::create_symlink(elsewhere / "linked.json", layout().groupsDirectory() / "linked.json");

    ASSERT_TRUE(store().load());
    EXPECT_EQ(readableByOthers(root, {"notes.txt", "Shared"}), (std::map<std::string, mode_t>{}));
    EXPECT_EQ(modeOf(root), 0700u);
    EXPECT_EQ(modeOf(layout().groupFile(group.id)), 0600u);
    EXPECT_EQ(modeOf(root / "notes.txt"), 0644u);
    EXPECT_EQ(modeOf(root / "Shared" / "groups" / "shared.json"), 0664u);
    EXPECT_EQ(modeOf(root / "Shared"), 0755u);
    EXPECT_EQ(modeOf(elsewhere / "linked.json"), 0644u);
    EXPECT_TRUE(store().group(group.id));
}

TEST_F(LibraryPrivacy, WhatTyplarkWritesBacksUpAndRestoresIsTheUsersAlone)
{
    const fs::path root = layout().root();
    fs::remove_all(root);
    ASSERT_TRUE(store().load());
    const auto group = makeGroup("Work", 1, {makeSnippet("sig", "Best regards")});
    store().add(group);
    store().editSettings([](Settings& s) { s.globalPrefix = ";"; });
    ASSERT_TRUE(store().flush());
    FlightRecorder recorder(layout(), 1 << 20, 2);
    recorder.record(FlightKind::store, "a line", {});
    ASSERT_TRUE(AtomicFile::write("{}", root / "sync" / "couchdb" / "records" / "x.fields"));
    EXPECT_EQ(readableByOthers(root), (std::map<std::string, mode_t>{}));
    EXPECT_EQ(modeOf(root), 0700u);
    EXPECT_EQ(modeOf(layout().diagnosticsDirectory() / "flight.jsonl"), 0600u);

    // A backup: its folder and everything in it private, whatever the
    // library's own modes; a read-only file stays read-only.
    fs::permissions(layout().groupFile(group.id), static_cast<fs::perms>(0400));
    const auto backup = manager.snapshot("daily", "1.4.0");
    ASSERT_TRUE(backup) << backup.error().message();
    EXPECT_EQ(readableByOthers(root), (std::map<std::string, mode_t>{}));
    EXPECT_EQ(modeOf(backup->directory), 0700u);
    EXPECT_EQ(modeOf(backup->directory / "groups"), 0700u);
    EXPECT_EQ(modeOf(backup->directory / "groups" / (group.id.toString() + ".json")), 0400u);

    // A backup someone widened by hand is restored private.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(backup->directory, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        fs::permissions(it->path(), it->is_directory() ? static_cast<fs::perms>(0777) : static_cast<fs::perms>(0666));
    }
    fs::permissions(backup->directory, static_cast<fs::perms>(0777));
    closeStore();
    clock.advance(1h);
    const auto safety = manager.restore(*backup, "1.4.0");
    ASSERT_TRUE(safety) << safety.error().message();
    EXPECT_EQ(readableByOthers(root, {"backups/" + backup->directory.filename().string()}),
              (std::map<std::string, mode_t>{}));
    EXPECT_EQ(modeOf(layout().groupFile(group.id)), 0600u);
    EXPECT_EQ(modeOf(layout().groupsDirectory()), 0700u);
    EXPECT_EQ(modeOf(safety->directory), 0700u);
    ASSERT_TRUE(reopen().load());
    EXPECT_TRUE(store().group(group.id));
}
