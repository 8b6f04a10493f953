// SPDX-License-Identifier: GPL-3.0-or-later
// Backups and restores against what users and crashes do to a library:
// linked folders, lost files, a crash between the steps of a restore, file
// times, leftovers of interrupted backups and a full disk.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "StoreFixture.h"
#include "core/BackupManager.h"
#include "core/Document.h"
#include "core/Schema.h"

using namespace typlark::core;
using namespace typlark::test;
namespace fs = std::filesystem;

namespace {

// Every regular file under a folder (links followed) with its bytes.
std::map<std::string, std::string> filesUnder(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    std::error_code ec;
    // The error_code overloads end the walk at the first error instead of throwing. A missing
    // folder therefore gives an empty map. Following directory links lets a linked groups folder
    // be compared by its contents.
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::follow_directory_symlink, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file()) {
            // Keys are paths relative to the folder, so two trees with the same layout compare
            // equal wherever they sit.
            files[fs::relative(it->path(), folder).string()] = readFile(it->path());
        }
    }
    return files;
}

// The library's own files, backups left out.
std::map<std::string, std::string> libraryFiles(const fs::path& root)
{
    auto files = filesUnder(root);
    // Backups live under the library root, so without this filter each snapshot or safety backup
    // would look like a change to the library.
    std::erase_if(files, [](const auto& item) { return item.first.starts_with("backups/"); });
    return files;
}

std::string groupJson(const SnippetGroup& group)
{
    // Encodes the group the way the store writes it, so the files written here load like real
    // ones.
    return Document<SnippetGroup>(Schema::current, group).encode();
}

void setTime(const fs::path& file, std::time_t seconds)
{
    // Both access and modification time get the same whole second with zero nanoseconds, so a
    // comparison with timeOf's whole seconds is exact.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

std::time_t timeOf(const fs::path& file)
{
    struct stat st { };
    ::stat(file.c_str(), &st);
    return st.st_mtim.tv_sec;
}

// A library with two real groups, settings and one version, and a manager
// on a hand-set clock.
class BackupSafety : public StoreTest {
protected:
    BackupSafety()
        : manager(layout())
    {
        // Backups read the fixture clock. Tests advance it before restoring, so the safety backup
        // a restore takes has a later time than the backup being restored.
        manager.now = [this] { return clock.now(); };
        work = makeGroup("Work", 1, {makeSnippet("sig", "Best regards")});
        home = makeGroup("Home", 2, {makeSnippet("addr", "1 Main Street")});
    }

    // Group files go to the given folder rather than the layout's groups directory, so a test can
    // later link that folder in as the groups directory.
    void writeLibrary(const fs::path& groupsFolder)
    {
        writeFile(layout().settingsFile(), R"({"payload":{"globalPrefix":";"},"schemaVersion":1})");
        writeFile(groupsFolder / (work.id.toString() + ".json"), groupJson(work));
        writeFile(groupsFolder / (home.id.toString() + ".json"), groupJson(home));
        writeFile(layout().versionsDirectory() / work.snippets[0].id.toString() / "2025-01-01T10-00-00.000.json",
                  "{\"payload\":{},\"schemaVersion\":1}");
    }

    // Opens a fresh store and loads it, so the names come from the files on disk rather than from
    // memory. The store is closed again afterwards.
    std::vector<std::string> loadedNames()
    {
        auto& s = reopen();
        EXPECT_TRUE(s.load());
        std::vector<std::string> out;
        for (const auto& g : s.orderedGroups()) {
            out.push_back(g.name);
        }
        closeStore();
        return out;
    }

    std::set<std::string> hiddenLeftovers(const fs::path& folder)
    {
        std::set<std::string> out;
        for (const auto& name : entries(folder)) {
            // The lock file is meant to be there. Any other name starting with a dot is a leftover
            // of a backup or restore step.
            if (name.starts_with('.') && name != LibraryLock::fileName) {
                out.insert(name);
            }
        }
        return out;
    }

    BackupManager manager;
    SnippetGroup work;
    SnippetGroup home;
};

} // namespace

TEST_F(BackupSafety, ALinkedGroupsFolderIsBackedUpAndRestoredThroughTheLink)
{
    TempDir synced;
    writeLibrary(synced.path());
    // From here on the library's groups directory is a link to the synced folder.
    fs::create_directory_symlink(synced.path(), layout().groupsDirectory());
    const auto original = filesUnder(synced.path());

    const auto backup = manager.snapshot("daily", "1.4.0");
    ASSERT_TRUE(backup) << backup.error().message();
    EXPECT_FALSE(fs::is_symlink(backup->directory / "groups")) << "the files are copied, not the link";
    EXPECT_EQ(filesUnder(backup->directory / "groups"), original);

    // The user deletes a group by hand; the restore brings it back into the
    // synced folder and leaves the link in place.
    fs::remove(synced.path() / (home.id.toString() + ".json"));
    // An hour later, so the restore's safety backup does not share a time with the backup being
    // restored.
    clock.advance(1h);
    const auto safety = manager.restore(*backup, "1.4.0");
    ASSERT_TRUE(safety) << safety.error().message();
    EXPECT_TRUE(fs::is_symlink(layout().groupsDirectory()));
    EXPECT_EQ(filesUnder(synced.path()), original);
    // The safety backup was taken after Home's file was deleted, so it holds only Work's file.
    EXPECT_EQ(filesUnder(safety->directory / "groups").size(), 1u) << "the safety backup holds the library as it was";
    EXPECT_EQ(loadedNames(), (std::vector<std::string>{"Work", "Home"}));
    EXPECT_TRUE(hiddenLeftovers(layout().root()).empty());
}

TEST_F(BackupSafety, ARestoreThatWouldPutBackLessThanTheManifestListsChangesNothing)
{
    writeLibrary(layout().groupsDirectory());
    const auto backup = manager.snapshot("daily", "1.4.0");
    ASSERT_TRUE(backup);
    // What an older Typlark left for a linked folder: a link to nothing
    // where the groups should be.
    fs::remove_all(backup->directory / "groups");
    // Replacing the copied groups with a link to nothing leaves the backup with none of the two
    // group files its manifest counted.
    fs::create_directory_symlink("/nonexistent/synced", backup->directory / "groups");
    // Taken before the failed restore and compared afterwards, to show that no live file was moved
    // or changed.
    const auto before = libraryFiles(layout().root());

    clock.advance(1h);
    const auto result = manager.restore(*backup, "1.4.0");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code(), BackupError::Code::restoreFailed);
    EXPECT_NE(result.error().message().find("groups holds 0 of the 2 files"), std::string::npos)
        << result.error().message();
    EXPECT_EQ(libraryFiles(layout().root()), before);

    // A backup with nothing in it at all (and no counts) is refused too.
    fs::remove_all(backup->directory / "settings.json");
    fs::remove_all(backup->directory / "versions");
    // This manifest carries no file counts, so the count check cannot refuse it. The refusal must
    // instead come from the backup holding no files at all, since groups is still a dangling link.
    writeFile(backup->directory / "manifest.json",
              R"({"appVersion":"1.3.0","createdAt":"2025-03-14T09:26:53Z","reason":"daily"})");
    const auto empty = manager.restore(*backup, "1.4.0");
    ASSERT_FALSE(empty);
    EXPECT_NE(empty.error().message().find("it holds no files"), std::string::npos) << empty.error().message();
    EXPECT_EQ(libraryFiles(layout().root()), before);
}

TEST_F(BackupSafety, ARestoreStoppedAtAnyStepIsRecoveredByTheNextLoad)
{
    struct Case {
        const char* step;
        bool restored; // the restore had swapped everything: it is finished
    };
    // Each case names the step whose hook call throws. The restore then stops right after that
    // step, as a crash would leave it.
    const Case cases[] = {
        {"copied", false},
        {"moved aside settings.json", false},
        {"put settings.json in place", false},
        {"moved aside groups", false}, // the live groups folder is gone: the empty-library crash
        {"put groups in place", false},
        {"moved aside versions", false},
        {"put versions in place", false},
        {"swapped", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        // Each case gets its own root, so one crash's leftovers cannot affect the next case.
        TempDir root;
        StoreLayout lib(root.path());
        BackupManager backups(lib);
        backups.now = [this] { return clock.now(); };
        writeFile(lib.settingsFile(), R"({"payload":{"globalPrefix":";"},"schemaVersion":1})");
        writeFile(lib.groupFile(work.id), groupJson(work));
        // Version 1 exists at backup time and version 2 only afterwards. Whether 2.json survives
        // therefore shows whether the versions were swapped.
        writeFile(lib.versionsDirectory() / "S" / "1.json", "v1");
        const auto backup = backups.snapshot("daily", "1.4.0");
        ASSERT_TRUE(backup);
        SnippetGroup edited = work;
        edited.name = "Work (edited)";
        // After the backup the live library differs in three ways: Work is renamed, Home is added
        // and version 2 is added.
        writeFile(lib.groupFile(work.id), groupJson(edited));
        writeFile(lib.groupFile(home.id), groupJson(home));
        writeFile(lib.versionsDirectory() / "S" / "2.json", "v2");
        const auto live = filesUnder(root.path() / "groups");
        auto inBackup = filesUnder(backup->directory / "groups");

        struct Crash { };
        backups.afterRestoreStep = [&](std::string_view step) {
            if (step == c.step) {
                throw Crash{};
            }
        };
        // The exception escaping restore shows the hook really interrupted it. The state on disk
        // is whatever the steps up to that point left.
        EXPECT_THROW((void)backups.restore(*backup, "1.4.0"), Crash);

        // A new store on the same folder acts as the next launch. Its load must finish or undo the
        // interrupted restore.
        SnippetStore store(lib, 500ms, scheduler, clock);
        ASSERT_TRUE(store.load());
        EXPECT_FALSE(store.groups().empty()) << "never an empty library";
        // Up to the last swap step, the live groups come back as they were. Once everything was
        // swapped, the backup's groups stay.
        EXPECT_EQ(filesUnder(root.path() / "groups"), c.restored ? inBackup : live);
        EXPECT_EQ(fs::exists(lib.versionsDirectory() / "S" / "2.json"), !c.restored);
        std::set<std::string> hidden;
        for (const auto& name : entries(root.path())) {
            // Leftovers can be named either starting with ".restore" or containing ".restore-", so
            // both forms are caught.
            if (name.starts_with(".restore") || name.find(".restore-") != std::string::npos) {
                hidden.insert(name);
            }
        }
        // The message, and with it *hidden.begin(), is only evaluated when the expectation fails,
        // that is when hidden is not empty.
        EXPECT_TRUE(hidden.empty()) << *hidden.begin();
    }
}

TEST_F(BackupSafety, BackupsAndRestoresKeepModificationTimes)
{
    writeLibrary(layout().groupsDirectory());
    const fs::path version = layout().versionsDirectory() / work.snippets[0].id.toString()
        / "2025-01-01T10-00-00.000.json";
    const fs::path group = layout().groupFile(work.id);
    setTime(version, 1'735'725'600); // 2025-01-01 10:00 UTC
    // The group file gets a different time than the version file. A restore that stamped every
    // file with one time would fail one of the checks below.
    setTime(group, 1'736'000'000);
    const auto backup = manager.snapshot("daily", "1.4.0");
    ASSERT_TRUE(backup);
    EXPECT_EQ(timeOf(backup->directory / "versions" / work.snippets[0].id.toString() / version.filename()),
              1'735'725'600);

    clock.advance(2h);
    ASSERT_TRUE(manager.restore(*backup, "1.4.0"));
    EXPECT_EQ(timeOf(version), 1'735'725'600) << "a version's date is its file's time";
    EXPECT_EQ(timeOf(group), 1'736'000'000);
    // The version's saved time is read from its file's modification time. A restore that reset
    // that time would move savedAt.
    const auto versions = VersionStore(layout()).versionsFor(work.snippets[0].id);
    ASSERT_EQ(versions.size(), 1u);
    // savedAt must be Date{} plus exactly the second count written with setTime.
    EXPECT_EQ(versions[0].savedAt, Date{} + std::chrono::seconds(1'735'725'600));
}

TEST_F(BackupSafety, TheNextBackupRemovesLeftoversOfAnInterruptedOne)
{
    writeLibrary(layout().groupsDirectory());
    // Two hidden staging folders with partial contents, as interrupted snapshots leave them.
    writeFile(layout().backupsDirectory() / ".2025-03-13-0900.staging" / "groups" / "A.json", "half a copy");
    writeFile(layout().backupsDirectory() / ".2025-03-12-0900.staging" / "settings.json", "half a copy");
    ASSERT_TRUE(manager.snapshot("daily", "1.4.0"));
    EXPECT_TRUE(hiddenLeftovers(layout().backupsDirectory()).empty());
    // Only the new snapshot is listed, so staging folders never count as backups.
    EXPECT_EQ(manager.backups().size(), 1u);
}

TEST_F(BackupSafety, AFullDiskIsReportedWithItsOwnReason)
{
    writeLibrary(layout().groupsDirectory());
    // A file-size limit fails writes the way a full disk does, with an
    // errno of its own (EFBIG) that must reach the sentence.
    struct Limit {
        Limit()
        {
            ::getrlimit(RLIMIT_FSIZE, &saved);
            // With SIGXFSZ ignored, an oversized write returns an error instead of ending the test
            // process.
            previous = std::signal(SIGXFSZ, SIG_IGN);
            rlimit low = saved;
            // Only the soft limit is lowered and the hard limit is kept, so the destructor can
            // raise it back to the saved value.
            low.rlim_cur = 64;
            ::setrlimit(RLIMIT_FSIZE, &low);
        }
        ~Limit()
        {
            ::setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, previous);
        }
        rlimit saved{};
        void (*previous)(int) = nullptr;
    };
    // The result starts as an error so it can be declared outside the scope in which the limit
    // applies.
    Result<BackupManager::Backup, BackupError> result = BackupError{};
    {
        // The limit ends with this block, before the assertions, so gtest's own output is not cut
        // off by it.
        Limit limit;
        result = manager.snapshot("daily", "1.4.0");
    }
    ASSERT_FALSE(result);
    // The sentence must carry the system's text for the failing write's errno, not a generic
    // failure.
    EXPECT_NE(result.error().message().find("File too large"), std::string::npos) << result.error().message();
    EXPECT_TRUE(hiddenLeftovers(layout().backupsDirectory()).empty());
}
