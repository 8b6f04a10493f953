// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include <nlohmann/json.hpp>

#include "StoreTempDir.h"
#include "core/BackupManager.h"
#include "core/FlightRecorder.h"

using namespace typlark::core;
using typlark::test::readFile;
using typlark::test::TempDir;
using typlark::test::writeFile;
using json = nlohmann::json;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::map<std::string, std::string> libraryFiles(const StoreLayout& layout)
{
    std::map<std::string, std::string> files;
    // Only the items the layout says a backup covers are walked. A single file keeps its item name
    // as key, and files inside folders are keyed by their path from the root.
    for (const auto& [name, path] : layout.backedUpItems()) {
        if (fs::is_regular_file(path)) {
            files[name] = readFile(path);
        } else if (fs::is_directory(path)) {
            for (const auto& entry : fs::recursive_directory_iterator(path)) {
                if (entry.is_regular_file()) {
                    files[fs::relative(entry.path(), layout.root()).string()] = readFile(entry.path());
                }
            }
        }
    }
    return files;
}

std::map<std::string, std::string> backupFiles(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // manifest.json belongs to the backup itself, so leaving it out makes the map comparable
        // with libraryFiles' keys.
        if (entry.is_regular_file() && entry.path().filename() != "manifest.json") {
            files[fs::relative(entry.path(), folder).string()] = readFile(entry.path());
        }
    }
    return files;
}

} // namespace

// A day of use: thousands of events across rotations, a daily backup, a
// backup before an import, a restore. Every file must stay readable and no
// event may be lost.
TEST(DiagnosticsDay, EveryFileStaysReadableAndNothingIsLost)
{
    TempDir dir;
    const StoreLayout layout(dir.path());
    Date clock = *parseIso8601("2025-03-05T06:00:00Z");
    FlightRecorder recorder(layout, 500'000, 3, {[&clock] { return clock; }, {}});
    BackupManager backups(layout);
    // The recorder and the backups read the same clock variable, so advancing it moves both.
    backups.now = [&clock] { return clock; };

    writeFile(layout.settingsFile(), R"({"payload":{},"schemaVersion":1})");
    writeFile(layout.groupsDirectory() / "A.json", "group A morning");
    writeFile(layout.versionsDirectory() / "S1" / "1.json", "version 1");
    const auto morning = libraryFiles(layout);

    // lines counts every record expected on disk. expansions and nearMisses count the two kinds
    // the expansion filter returns below.
    std::int64_t lines = 0;
    std::int64_t expansions = 0;
    std::int64_t nearMisses = 0;
    recorder.launch("1.4.0", "812");
    ++lines;
    const auto daily = backups.snapshotIfNeeded("1.4.0");
    // The outer check is that the call succeeded; the inner one is that it actually made a backup.
    ASSERT_TRUE(daily && daily->has_value());
    recorder.update([&](DiagnosticState& s) { s.lastBackup = (*daily)->name(); });
    recorder.record(FlightKind::backup, "daily backup " + (*daily)->name());
    ++lines;

    std::optional<BackupManager::Backup> safety;
    // 4000 events, 10 s apart. Remainder 0 gives near misses, 1 saves and 2 errors, 400 each; the
    // other seven remainders give 2800 expansions.
    for (int i = 0; i < 4000; ++i) {
        clock += 10s;
        switch (i % 10) {
        case 0:
            recorder.nearMiss(Uuid::random(), "Greeting", ";hi", "Return", "Tab", "xterm");
            ++nearMisses;
            break;
        case 1:
            recorder.record(FlightKind::store, "saved 1 group", {{"groups", 1}});
            break;
        case 2:
            recorder.error("sync", "The folder is not reachable.");
            break;
        default:
            recorder.expansion({.snippetID = Uuid::random(),
                                .label = "Signature " + std::to_string(i),
                                .abbreviationLength = 4,
                                .expansionLength = 200 + i % 50,
                                .app = "org.gnome.TextEditor",
                                .strategy = "KeyEvents",
                                .outcome = "inserted",
                                .milliseconds = 8.5});
            ++expansions;
        }
        ++lines;

        // The noon change is captured by the import backup, and B.json is only added after it.
        // This lets the checks at the end tell the two backups apart.
        if (i == 1500) {
            writeFile(layout.groupsDirectory() / "A.json", "group A noon");
            const auto import = backups.snapshot("before importing Espanso", "1.4.0");
            ASSERT_TRUE(import);
            writeFile(layout.groupsDirectory() / "B.json", "group B imported");
        }
        if (i == 3000) {
            const auto before = libraryFiles(layout);
            // Restoring the morning backup brings the library back to its morning files. The
            // restore's safety backup holds the library as it was just before, with as many files
            // as before has.
            const auto restored = backups.restore(**daily, "1.4.0");
            ASSERT_TRUE(restored) << restored.error().message();
            safety = *restored;
            EXPECT_EQ(libraryFiles(layout), morning);
            EXPECT_EQ(backupFiles(safety->directory).size(), before.size());
            recorder.record(FlightKind::backup, "restored " + (*daily)->name());
            ++lines;
        }
    }
    recorder.record(FlightKind::quit, "quit");
    ++lines;

    // Every byte of every log file belongs to a whole, decodable line.
    const fs::path diagnostics = layout.diagnosticsDirectory();
    ASSERT_TRUE(fs::exists(diagnostics / "flight.2.jsonl")) << "the day crossed two rotations";
    std::int64_t onDisk = 0;
    for (const auto& entry : fs::directory_iterator(diagnostics)) {
        if (entry.path().extension() != ".jsonl") {
            continue;
        }
        const std::string text = readFile(entry.path());
        // Each file must end on a newline, so no line is cut off.
        ASSERT_TRUE(text.empty() || text.back() == '\n') << entry.path();
        EXPECT_LE(static_cast<std::int64_t>(text.size()), recorder.maxBytes());
        std::size_t start = 0;
        while (start < text.size()) {
            // end is never npos here, because the check above ensures the text ends with a
            // newline.
            const std::size_t end = text.find('\n', start);
            EXPECT_TRUE(json::accept(text.substr(start, end - start))) << entry.path() << " at byte " << start;
            ++onDisk;
            start = end + 1;
        }
    }
    // The number of lines across every rotated file equals the number recorded, so rotation lost
    // no event.
    EXPECT_EQ(onDisk, lines);
    EXPECT_EQ(static_cast<std::int64_t>(recorder.entries().size()), lines);
    // Near misses are filed under the expansion kind, so the filter returns both counts.
    EXPECT_EQ(static_cast<std::int64_t>(recorder.entries(std::set{FlightKind::expansion}).size()),
              expansions + nearMisses);
    // With the clock at the day's end, the sweep removes no entry.
    EXPECT_EQ(recorder.sweep(30, clock), 0);
    EXPECT_EQ(static_cast<std::int64_t>(recorder.entries().size()), lines);

    recorder.flushState();
    const auto state = DiagnosticState::fromJson(json::parse(readFile(recorder.stateFile())));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->expansions, expansions);
    EXPECT_EQ(state->lastBackup, (*daily)->name());
    EXPECT_EQ(state->appVersion, "1.4.0");

    const auto list = backups.backups();
    // Listed newest first: the restore's safety backup, then the import backup, then the daily
    // one.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].reason, "before-restore");
    EXPECT_EQ(list[1].reason, "before importing Espanso");
    EXPECT_EQ(list[2].reason, "daily");
    EXPECT_EQ(backupFiles(list[1].directory).at("groups/A.json"), "group A noon");
    // B.json only reached a backup through the safety backup taken before the restore.
    EXPECT_EQ(backupFiles(list[0].directory).at("groups/B.json"), "group B imported");
    EXPECT_EQ(libraryFiles(layout), morning);
    EXPECT_FALSE(backups.snapshotIfNeeded("1.4.0")->has_value()) << "today already has backups";
    // All three backups survive the sweep.
    EXPECT_TRUE(backups.sweep().empty());
}
