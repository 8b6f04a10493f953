// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include "StoreTempDir.h"
#include "core/BackupManager.h"

using namespace typlark::core;
using typlark::test::entries;
using typlark::test::readFile;
using typlark::test::TempDir;
using typlark::test::writeFile;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Local time is fixed two hours ahead of UTC with no daylight saving, so
// folder names are the same on every machine and differ from UTC.
class FixedTimeZone : public ::testing::Environment {
public:
    // Sets TZ to a POSIX rule named TYP with offset -2, which POSIX reads as two hours east of
    // UTC. It then calls tzset so later local-time conversions use it before any test runs.
    void SetUp() override
    {
        ::setenv("TZ", "TYP-2", 1);
        ::tzset();
    }
};
// The environment is registered during static initialization, so the zone is set before the first
// test. Google Test owns the environment object from then on.
const auto* const kTimeZone = ::testing::AddGlobalTestEnvironment(new FixedTimeZone);

Date at(const char* utc)
{
    // Precondition: the text must parse, because the optional result is dereferenced without a
    // check. Every caller here passes a literal UTC instant ending in Z.
    return *parseIso8601(utc);
}

// Every regular file under a folder with its bytes, by relative path.
std::map<std::string, std::string> snapshotOf(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    // A missing folder gives an empty map instead of letting the recursive iterator throw. This
    // lets a backup without a versions folder still compare cleanly.
    if (!fs::exists(folder)) {
        return files;
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            // Keys are paths relative to the folder, such as groups/A.json. That is the form
            // live() filters on and the form a backup's own files take, so the two maps compare
            // directly.
            files[fs::relative(entry.path(), folder).string()] = readFile(entry.path());
        }
    }
    return files;
}

struct Library {
    // Members are built in declaration order: dir first, then layout from its path, then clock,
    // then manager from layout.
    Library()
        : layout(dir.path())
        , manager(layout)
    {
        // The manager reads the clock through this object on every call, so a test moves time by
        // assigning lib.clock. No real time reaches the manager.
        manager.now = [this] { return clock; };
        // Seeds one settings file, two groups and one version, which is why the first snapshot's
        // manifest counts 1, 2 and 1.
        writeFile(layout.settingsFile(), R"({"payload":{"globalPrefix":";"},"schemaVersion":1})");
        writeFile(layout.groupsDirectory() / "A.json", "group A v1");
        writeFile(layout.groupsDirectory() / "B.json", "group B v1");
        writeFile(layout.versionsDirectory() / "S1" / "1.json", "version 1");
    }

    // The live library items only (not backups or diagnostics).
    std::map<std::string, std::string> live() const
    {
        auto files = snapshotOf(layout.root());
        // Keeps only settings.json and entries under groups/ and versions/. Backups and anything
        // else under the root are dropped.
        std::erase_if(files, [](const auto& item) {
            return !(item.first == "settings.json" || item.first.starts_with("groups/")
                     || item.first.starts_with("versions/"));
        });
        return files;
    }

    // Hidden entries left in the library root (restore staging).
    std::set<std::string> hiddenInRoot() const
    {
        std::set<std::string> out;
        for (const auto& name : entries(layout.root())) {
            // Restore staging shows up here under a dot-prefixed name, so an empty set after a
            // restore means no staging was left behind.
            if (name.starts_with('.')) {
                out.insert(name);
            }
        }
        return out;
    }

    // Keep this order: the constructor's initializers read dir and layout, so each must be
    // declared before the member that uses it.
    TempDir dir;
    StoreLayout layout;
    // 12:07:30 UTC plus the fixed two hours is 14:07 local, which gives the folder name
    // 2025-03-05-1407 expected below.
    Date clock = at("2025-03-05T12:07:30Z"); // 14:07 local
    BackupManager manager;
};

// Keeps the order backups() returns, newest first, so tests can compare whole lists.
std::vector<std::string> names(const std::vector<BackupManager::Backup>& backups)
{
    std::vector<std::string> out;
    for (const auto& b : backups) {
        out.push_back(b.name());
    }
    return out;
}

} // namespace

TEST(BackupNames, FormatsLocalMinutesAndReadsThemBack)
{
    // 12:07:59 UTC becomes 14:07 local: seconds are dropped, not rounded up to 14:08.
    EXPECT_EQ(BackupManager::directoryName(at("2025-03-05T12:07:59Z")), "2025-03-05-1407");
    // Adding two hours to 23:30 UTC crosses both the day and the year, so the local name is
    // 2026-01-01-0130.
    EXPECT_EQ(BackupManager::directoryName(at("2025-12-31T23:30:00Z")), "2026-01-01-0130");

    struct Case {
        const char* name;
        std::optional<Date> date;
    };
    // Names are read as local time, so 1407 maps back to 12:07 UTC. Anything after the minutes,
    // whether a counter or free text, is ignored. A short, non-digit, month-13 or
    // underscore-separated stamp gives no date.
    const Case cases[] = {
        {"2025-03-05-1407", at("2025-03-05T12:07:00Z")},
        {"2025-03-05-1407-2", at("2025-03-05T12:07:00Z")},
        {"2025-03-05-1407-notes", at("2025-03-05T12:07:00Z")},
        {"2025-03", std::nullopt},
        {"notes", std::nullopt},
        {"2025-03-05-140", std::nullopt},
        {"2025-03-05-14x7", std::nullopt},
        {"2025-13-05-1407", std::nullopt},
        {"2025_03_05_1407", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BackupManager::dateFromDirectoryName(c.name), c.date) << c.name;
    }
}

TEST(BackupSnapshot, CopiesTheLibraryWithAManifestAndNumbersTheSameMinute)
{
    Library lib;
    const auto first = lib.manager.snapshot("daily", "1.4.0");
    ASSERT_TRUE(first) << first.error().message();
    EXPECT_EQ(first->name(), "2025-03-05-1407");
    EXPECT_EQ(first->createdAt, lib.clock);
    EXPECT_EQ(first->reason, "daily");

    auto files = snapshotOf(first->directory);
    const auto manifest = nlohmann::json::parse(files.at("manifest.json"));
    // Unlike the folder name, the manifest keeps the full UTC instant with seconds. It also holds
    // the app version, the reason and a file count per library item.
    EXPECT_EQ(
        manifest,
        nlohmann::json::parse(
            R"({"appVersion":"1.4.0","createdAt":"2025-03-05T12:07:30Z","fileCounts":{"groups":2,"settings.json":1,"versions":1},"reason":"daily"})"));
    files.erase("manifest.json");
    // With the manifest removed, the backup matches the live library byte for byte.
    EXPECT_EQ(files, lib.live());

    // Twenty seconds later is still 14:07 local, so the next two names take the counters -2 and
    // -3.
    lib.clock += 20s;
    const auto second = lib.manager.snapshot("before importing Espanso", "1.4.0");
    const auto third = lib.manager.snapshot("daily", "1.4.0");
    ASSERT_TRUE(second && third);
    EXPECT_EQ(second->name(), "2025-03-05-1407-2");
    EXPECT_EQ(third->name(), "2025-03-05-1407-3");
    EXPECT_EQ(entries(lib.layout.backupsDirectory()),
              (std::set<std::string>{"2025-03-05-1407", "2025-03-05-1407-2", "2025-03-05-1407-3"}))
        << "no staging folder left behind";
}

TEST(BackupSnapshot, WithoutVersionsHoldsOnlyWhatExists)
{
    Library lib;
    fs::remove_all(lib.layout.versionsDirectory());
    const auto backup = lib.manager.snapshot("daily", "1.4.0");
    ASSERT_TRUE(backup);
    // Only items present in the library are copied; no empty versions folder is made.
    EXPECT_EQ(entries(backup->directory), (std::set<std::string>{"settings.json", "groups", "manifest.json"}));
}

TEST(BackupSnapshot, NeverReplacesAFolderThatAppearsMeanwhile)
{
    Library lib;
    // Another writer takes the chosen name between the choice and the move.
    const auto realMove = lib.manager.move;
    int calls = 0;
    // On the first move only, a folder appears at the chosen destination. The real move must
    // refuse it, and the snapshot then retries with the next counter, leaving the other writer's
    // file untouched.
    lib.manager.move = [&](const fs::path& from, const fs::path& to) {
        if (calls++ == 0) {
            writeFile(to / "someone-else", "theirs");
        }
        return realMove(from, to);
    };
    const auto backup = lib.manager.snapshot("daily", "1.4.0");
    ASSERT_TRUE(backup) << backup.error().message();
    EXPECT_EQ(backup->name(), "2025-03-05-1407-2");
    EXPECT_EQ(readFile(lib.layout.backupsDirectory() / "2025-03-05-1407" / "someone-else"), "theirs");
    EXPECT_TRUE(fs::exists(backup->directory / "manifest.json"));
}

TEST(BackupSnapshot, AFailureSaysTheLibraryIsUnchanged)
{
    Library lib;
    // A plain file in place of the backups folder makes folder creation fail before anything is
    // copied.
    writeFile(lib.layout.backupsDirectory(), "a file where the folder goes");
    const auto backup = lib.manager.snapshot("daily", "1.4.0");
    ASSERT_FALSE(backup);
    EXPECT_EQ(backup.error().code(), BackupError::Code::snapshotFailed);
    EXPECT_TRUE(backup.error().message().starts_with("The backup could not be made: could not create"))
        << backup.error().message();
    EXPECT_TRUE(backup.error().message().ends_with("Your library is unchanged."));

    Library copyFails;
    // Every copy fails with no space left, and the error names settings.json. The backups folder
    // ends empty, so the partly filled staging folder was removed.
    copyFails.manager.copy = [](const fs::path&, const fs::path&) {
        return std::make_error_code(std::errc::no_space_on_device);
    };
    const auto failed = copyFails.manager.snapshot("daily", "1.4.0");
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().message().find("could not copy settings.json"), std::string::npos);
    EXPECT_TRUE(entries(copyFails.layout.backupsDirectory()).empty()) << "no half-made copy left behind";
}

TEST(BackupSnapshotIfNeeded, AnyBackupOfTheLocalDayCounts)
{
    Library lib;
    lib.clock = at("2025-03-05T06:00:00Z"); // 08:00 local
    // A backup made for another reason early in the day still counts as that day's backup.
    ASSERT_TRUE(lib.manager.snapshot("before-restore", "1.4.0"));

    lib.clock = at("2025-03-05T21:59:00Z"); // 23:59 local, same day
    auto skipped = lib.manager.snapshotIfNeeded("1.4.0");
    ASSERT_TRUE(skipped);
    // Success with an empty optional means nothing needed doing, which is distinct from an error.
    EXPECT_EQ(*skipped, std::nullopt);

    // 22:01 UTC is 00:01 on the 6th locally. The day is judged in local time, so a new daily
    // backup is due.
    lib.clock = at("2025-03-05T22:01:00Z"); // 00:01 local, next day (still the 5th in UTC)
    auto taken = lib.manager.snapshotIfNeeded("1.4.0");
    ASSERT_TRUE(taken);
    ASSERT_TRUE(taken->has_value());
    EXPECT_EQ((*taken)->name(), "2025-03-06-0001");
    EXPECT_EQ((*taken)->reason, "daily");
}

TEST(BackupList, SkipsHiddenAndUnnamedEntriesAndFallsBackToTheName)
{
    Library lib;
    ASSERT_TRUE(lib.manager.snapshot("daily", "1.4.0"));
    const fs::path backups = lib.layout.backupsDirectory();
    // Hidden staging folders, names without a date (notes, 2025-03) and plain files are not
    // listed.
    fs::create_directories(backups / ".2025-03-05-1407.staging");
    fs::create_directories(backups / "notes");
    writeFile(backups / "2025-03", "short");
    // A dated folder with no manifest is still listed, with its time taken from the name alone and
    // an empty reason.
    fs::create_directories(backups / "2025-03-06-0930");
    writeFile(backups / "2025-03-04-2200" / "manifest.json", "{ broken");
    // Manifests that are no files: listed by their names, read without a hang, left in place.
    fs::create_directories(backups / "2025-03-03-0800");
    // A plain open-and-read of a FIFO would block. The listing must still return, and it must
    // leave the FIFO where it is.
    ASSERT_EQ(::mkfifo((backups / "2025-03-03-0800" / "manifest.json").c_str(), 0600), 0);
    fs::create_directories(backups / "2025-03-02-0800");
    // A link to /dev/zero never reaches end of file, so reading it must not hang or grow without
    // bound.
    fs::create_symlink("/dev/zero", backups / "2025-03-02-0800" / "manifest.json");

    const auto list = lib.manager.backups();
    EXPECT_EQ(names(list),
              (std::vector<std::string>{"2025-03-06-0930", "2025-03-05-1407", "2025-03-04-2200", "2025-03-03-0800",
                                        "2025-03-02-0800"}));
    EXPECT_EQ(fs::symlink_status(backups / "2025-03-03-0800" / "manifest.json").type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_symlink(backups / "2025-03-02-0800" / "manifest.json"));
    // 09:30 local in the name maps back to 07:30 UTC.
    EXPECT_EQ(list[0].createdAt, at("2025-03-06T07:30:00Z"));
    EXPECT_EQ(list[0].reason, "");
    EXPECT_EQ(list[1].createdAt, lib.clock) << "the manifest's instant, seconds included";
    EXPECT_EQ(list[2].reason, "") << "an unreadable manifest falls back to the name";

    TempDir empty;
    EXPECT_TRUE(BackupManager(StoreLayout(empty.path() / "none")).backups().empty());
}

// An old backup goes only when at least three newer backups, none dated after now, exist. These
// cases place the age cut-off between 30 and 31 days.
TEST(BackupSweep, DropsOldBackupsOnlyOnceThreeSaneOnesReplaceThem)
{
    struct Case {
        const char* name;
        std::vector<int> ageDays; // negative: made while the clock was ahead
        std::vector<int> deleted;
    };
    // For example, with ages 40, 35, 10, 5 and 1, the three recent backups let 35 and 40 go,
    // listed newest first. Without the 1 only two remain, so both old ones stay.
    const Case cases[] = {
        {"old ones go", {40, 35, 10, 5, 1}, {35, 40}},
        {"old ones stay until three newer replace them", {40, 35, 10, 5}, {}},
        {"a single old backup stays", {40}, {}},
        {"exactly thirty days stays", {1, 2, 3, 30}, {}},
        {"just past thirty goes", {1, 2, 3, 31}, {31}},
        // A backup from the future proves no time has passed: it does not
        // count towards the three, so the real ones stay.
        {"a future backup replaces nothing", {-400, 40, 35, 10, 5}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Library lib;
        const Date now = lib.clock;
        for (int age : c.ageDays) {
            // A negative age moves the clock ahead of now, which makes a backup from the future.
            lib.clock = now - std::chrono::hours(24 * age);
            ASSERT_TRUE(lib.manager.snapshot("daily", "1.4.0"));
        }
        lib.clock = now;
        std::vector<std::string> expected;
        for (int age : c.deleted) {
            // Expected names come from directoryName, so they follow the same local time as the
            // snapshots.
            expected.push_back(BackupManager::directoryName(now - std::chrono::hours(24 * age)));
        }
        const auto deleted = lib.manager.sweep();
        EXPECT_EQ(names(deleted), expected);
        // Every deleted backup has left the listing, and nothing else was removed.
        EXPECT_EQ(lib.manager.backups().size(), c.ageDays.size() - c.deleted.size());
        for (const auto& b : deleted) {
            EXPECT_FALSE(fs::exists(b.directory));
        }
        for (const auto& b : lib.manager.backups()) {
            EXPECT_LE(b.createdAt, now) << b.name() << ": a backup from the future counts as made now";
        }
    }
}

TEST(BackupSweep, AClockFarAheadForOneStartKeepsEveryRealBackup)
{
    Library lib;
    // With retention at four days, none of the five daily backups below is old enough to go when
    // each sweep runs.
    lib.manager.retentionDays = 4;
    const Date real = lib.clock;
    for (int day = 5; day >= 1; --day) {
        lib.clock = real - std::chrono::hours(24 * day);
        ASSERT_TRUE(lib.manager.snapshotIfNeeded("1.4.0"));
        // A sweep after each backup acts like one start of the program per day.
        lib.manager.sweep();
    }
    ASSERT_EQ(lib.manager.backups().size(), 5u);

    // One start 400 days ahead: a daily backup, then the sweep.
    lib.clock = real + std::chrono::hours(24 * 400);
    ASSERT_TRUE(lib.manager.snapshotIfNeeded("1.4.0"));
    // After the jump the real backups look ancient. But only the one new backup is newer than
    // them, short of three, so all of them stay.
    EXPECT_TRUE(lib.manager.sweep().empty());
    EXPECT_EQ(lib.manager.backups().size(), 6u);

    // The clock is right again. The future backup counts as made now: it is
    // today's, and it is not newest for ever.
    lib.clock = real;
    // The 400-day backup, now re-dated to the real clock, already counts as today's, so no new one
    // is taken.
    const auto taken = lib.manager.snapshotIfNeeded("1.4.0");
    ASSERT_TRUE(taken);
    EXPECT_FALSE(*taken) << "the re-dated backup is today's";
    // Only what is older than the retention by the real clock goes.
    EXPECT_EQ(names(lib.manager.sweep()),
              std::vector<std::string>{BackupManager::directoryName(real - std::chrono::hours(24 * 5))});
    // The re-dated backup is the newest and carries the real time, not its future one.
    EXPECT_EQ(lib.manager.backups().front().createdAt, real);

    // A week on, with a backup a day, the old ones go as usual, and the
    // re-dated one ages like the others.
    for (int day = 1; day <= 7; ++day) {
        // By day 7 the kept backups are those at most four days old: days 3 to 7, five in all. The
        // re-dated one from day 0 has aged out like any other.
        lib.clock = real + std::chrono::hours(24 * day);
        ASSERT_TRUE(lib.manager.snapshotIfNeeded("1.4.0"));
        lib.manager.sweep();
    }
    const auto left = lib.manager.backups();
    EXPECT_EQ(left.size(), 5u);
    for (const auto& b : left) {
        EXPECT_GE(b.createdAt, lib.clock - std::chrono::hours(24 * 4)) << b.name();
    }
}

TEST(BackupRestore, PutsTheBackupInPlaceAfterASafetyBackup)
{
    Library lib;
    const auto before = lib.live();
    const auto backup = lib.manager.snapshot("daily", "1.4.0");
    ASSERT_TRUE(backup);

    // Three hours later the safety backup falls at 17:07 local and sorts ahead of the 14:07 one.
    lib.clock += 3h;
    writeFile(lib.layout.groupsDirectory() / "A.json", "group A v2");
    writeFile(lib.layout.groupsDirectory() / "C.json", "group C new");
    fs::remove(lib.layout.settingsFile());
    const auto edited = lib.live();

    // Returns a safety backup of the library as it stood just before the restore, including the
    // new C.json and without settings.json.
    const auto safety = lib.manager.restore(*backup, "1.4.1");
    ASSERT_TRUE(safety) << safety.error().message();
    EXPECT_EQ(safety->reason, "before-restore");
    EXPECT_EQ(lib.live(), before);

    auto held = snapshotOf(safety->directory);
    held.erase("manifest.json");
    // Restoring put back the missing settings.json and dropped C.json. The live library now equals
    // the backup; it is not a merge.
    EXPECT_EQ(held, edited) << "the safety backup holds the library from before the restore";
    EXPECT_EQ(names(lib.manager.backups()), (std::vector<std::string>{safety->name(), backup->name()}));
    EXPECT_TRUE(lib.hiddenInRoot().empty());
}

TEST(BackupRestore, ABackupWithoutVersionsLeavesNoVersions)
{
    Library lib;
    fs::remove_all(lib.layout.versionsDirectory());
    const auto backup = lib.manager.snapshot("daily", "1.4.0");
    ASSERT_TRUE(backup);
    writeFile(lib.layout.versionsDirectory() / "S2" / "1.json", "later version");

    // A restore makes the library match the backup, so a versions folder absent from the backup is
    // removed even though it held later data.
    ASSERT_TRUE(lib.manager.restore(*backup, "1.4.0"));
    EXPECT_FALSE(fs::exists(lib.layout.versionsDirectory()));
    EXPECT_TRUE(fs::exists(lib.layout.groupsDirectory() / "A.json"));
}

TEST(BackupRestore, AFailureMidSwapPutsEverythingBack)
{
    struct Case {
        const char* name;
        int failingMove; // the move (counted from 1, safety snapshot's included) that fails
    };
    // Move 1 is the safety snapshot's; then per item: live aside, copy in.
    const Case cases[] = {
        {"settings cannot be moved aside", 2},
        {"groups cannot be put in place", 5},
        {"versions cannot be put in place", 7},
    };
    // After the safety snapshot's one move, each item takes two moves: the live item aside, then
    // the backup's copy in. Items go in the order settings, groups, versions. So move 2 is
    // settings aside, move 5 is groups in and move 7 is versions in.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Library lib;
        const auto backup = lib.manager.snapshot("daily", "1.4.0");
        ASSERT_TRUE(backup);
        lib.clock += 1h;
        writeFile(lib.layout.groupsDirectory() / "A.json", "group A v2");
        writeFile(lib.layout.settingsFile(), "settings v2");
        const auto edited = lib.live();

        const auto realMove = lib.manager.move;
        int calls = 0;
        lib.manager.move = [&](const fs::path& from, const fs::path& to) -> Result<void, StoreError> {
            // Only the chosen move fails. The undo moves that follow are real, so the library must
            // be put back whole.
            if (++calls == c.failingMove) {
                return StoreError::moveFailed(from, to, ENOSPC);
            }
            return realMove(from, to);
        };
        const auto result = lib.manager.restore(*backup, "1.4.0");
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().code(), BackupError::Code::restoreFailed);
        EXPECT_TRUE(result.error().message().starts_with("The backup 2025-03-05-1407 could not be restored: could not"))
            << result.error().message();
        EXPECT_TRUE(result.error().message().ends_with("Your library is unchanged.")) << result.error().message();
        // Every item already swapped or moved aside is back in place with its edited content.
        EXPECT_EQ(lib.live(), edited);
        EXPECT_TRUE(lib.hiddenInRoot().empty());
    }
}

TEST(BackupRestore, AnUndoThatFailsSaysWhichBackupHoldsTheOldLibrary)
{
    Library lib;
    const auto backup = lib.manager.snapshot("daily", "1.4.0");
    ASSERT_TRUE(backup);
    lib.clock += 1h;
    const auto realMove = lib.manager.move;
    int calls = 0;
    // The groups copy cannot go in (move 5), nor can settings come back.
    lib.manager.move = [&](const fs::path& from, const fs::path& to) -> Result<void, StoreError> {
        ++calls;
        // Move 5 fails, and every later move onto the settings file fails too, so the undo cannot
        // bring settings back.
        if (calls == 5 || (calls > 5 && to == lib.layout.settingsFile())) {
            return StoreError::moveFailed(from, to, EIO);
        }
        return realMove(from, to);
    };
    const auto result = lib.manager.restore(*backup, "1.4.0");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code(), BackupError::Code::restoreIncomplete);
    // The safety backup was taken an hour after 14:07 local, hence 1507. The error names it so the
    // old library can be found.
    EXPECT_EQ(result.error().safetyName(), "2025-03-05-1507");
    EXPECT_NE(result.error().message().find("the backup 2025-03-05-1507 holds it as it was before the restore"),
              std::string::npos)
        << result.error().message();
}

TEST(BackupRestore, ACopyThatFailsOrAMissingBackupChangesNothing)
{
    Library lib;
    const auto backup = lib.manager.snapshot("daily", "1.4.0");
    ASSERT_TRUE(backup);
    writeFile(lib.layout.groupsDirectory() / "A.json", "group A v2");
    const auto edited = lib.live();

    // Only the groups copy fails; the other items go through a real recursive copy.
    lib.manager.copy = [](const fs::path& from, const fs::path& to) {
        if (from.filename() == "groups") {
            return std::make_error_code(std::errc::no_space_on_device);
        }
        std::error_code ec;
        fs::copy(from, to, fs::copy_options::recursive, ec);
        return ec;
    };
    lib.clock += 1h;
    const auto failed = lib.manager.restore(*backup, "1.4.0");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code(), BackupError::Code::restoreFailed);
    // The error names the item whose copy failed, and no live item was replaced.
    EXPECT_NE(failed.error().message().find("could not copy groups"), std::string::npos);
    EXPECT_EQ(lib.live(), edited);
    EXPECT_TRUE(lib.hiddenInRoot().empty());

    const std::size_t listed = lib.manager.backups().size();
    // Points at a folder that was never made.
    BackupManager::Backup gone{lib.layout.backupsDirectory() / "2025-01-01-0000", {}, ""};
    // The missing backup is reported by its folder name. The library and the backup list are left
    // as they were.
    const auto missing = lib.manager.restore(gone, "1.4.0");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(),
              "The backup 2025-01-01-0000 could not be restored: it is no longer there. Your library is unchanged.");
    EXPECT_EQ(lib.live(), edited);
    EXPECT_EQ(lib.manager.backups().size(), listed) << "no safety backup for a restore that cannot start";
}
