// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/time.h>

#include "StoreTempDir.h"
#include "core/FlightRecorder.h"
#include "core/OperatingSystem.h"

using namespace typlark::core;
using typlark::test::readFile;
using typlark::test::TempDir;
using typlark::test::writeFile;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Fixed start instant for the hand-driven clock; its .250 fraction shows in every ts the tests
// read back.
const Date kStart = *parseIso8601("2025-03-05T14:07:09.250Z");

// A recorder over a temporary library with a hand-driven clock and a captured
// system log.
struct Recorder {
    // Defaults of a 10 MB cap and three rotated files keep rotation out of tests that do not ask
    // for it.
    explicit Recorder(std::int64_t maxBytes = 10'000'000, std::int64_t keep = 3)
        : layout(dir.path())
        , recorder(layout, maxBytes, keep,
                   FlightRecorder::Hooks{[this] { return clock.load(); },
                                         [this](std::string_view line) {
                                             // The lock matters because the thread test can make
                                             // the recorder report from several threads at once.
                                             std::lock_guard lock(logMutex);
                                             systemLog.emplace_back(line);
                                         }})
    {
    }

    fs::path diagnostics() const { return layout.diagnosticsDirectory(); }
    fs::path rotated(int n) const { return diagnostics() / ("flight." + std::to_string(n) + ".jsonl"); }
    // json::parse throws on any line that is not whole JSON, so a torn or merged write fails
    // whichever test reads the file this way.
    std::vector<json> lines(const fs::path& file) const
    {
        std::vector<json> out;
        const std::string text = readFile(file);
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            out.push_back(json::parse(text.substr(start, end - start)));
            start = end + 1;
        }
        return out;
    }

    TempDir dir;
    StoreLayout layout;
    std::atomic<Date> clock{kStart};
    std::mutex logMutex;
    std::vector<std::string> systemLog;
    // Declared last, so it is built after the directory, clock and log its hooks use, and
    // destroyed first, while the temporary folder still exists for its final writes.
    FlightRecorder recorder;
};

// A line of exactly n bytes (line feed included) as the recorder would write it.
std::string lineOfSize(std::size_t n)
{
    // The fixed parts take 9 bytes: six before the padding, a quote and a brace after it, and the
    // line feed; lineOfSize(60) holds 51 'p' characters. n must be at least 9.
    return R"({"p":")" + std::string(n - 9, 'p') + "\"}\n";
}

void setModified(const fs::path& file, Date when)
{
    // The count is split into seconds and microseconds, so this assumes Date counts microseconds;
    // access and modification times get the same value.
    const auto micros = when.time_since_epoch().count();
    timeval times[2] = {{micros / 1'000'000, micros % 1'000'000}, {micros / 1'000'000, micros % 1'000'000}};
    ASSERT_EQ(::utimes(file.c_str(), times), 0);
}

} // namespace

TEST(FlightKind, WireWordsRoundTripAndUnknownWordsGiveNoKind)
{
    // The words are listed in the order allFlightKinds() gives them, and each must map both ways.
    const std::vector<std::string> words = {"launch", "quit",   "permission", "secure-input", "expansion",
                                            "store",  "backup", "menu",       "window",       "error"};
    // Equal counts mean a kind added without a word here fails this test.
    ASSERT_EQ(allFlightKinds().size(), words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        EXPECT_EQ(toRaw(allFlightKinds()[i]), words[i]);
        EXPECT_EQ(flightKindFromRaw(words[i]), allFlightKinds()[i]);
    }
    // Matching is exact: another spelling, another case or an empty word gives no kind.
    EXPECT_EQ(flightKindFromRaw("secureInput"), std::nullopt);
    EXPECT_EQ(flightKindFromRaw("Launch"), std::nullopt);
    EXPECT_EQ(flightKindFromRaw(""), std::nullopt);
}

TEST(FlightRecorderRecord, WritesOneCompactLineWithReservedKeysWinning)
{
    Recorder r;
    // Construction creates nothing on disk; the folder appears only with the first write.
    EXPECT_FALSE(fs::exists(r.diagnostics())) << "creating a recorder touches no file";
    // The caller tries to set ts, kind and message; the recorder's own values must replace them,
    // while path and n pass through, five keys in all.
    r.recorder.record(FlightKind::menu, "opened the menu",
                      {{"ts", "caller"}, {"kind", "caller"}, {"message", "caller"}, {"path", "a/b"}, {"n", 3}});

    const std::string text = readFile(r.recorder.logFile());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "exactly one line";
    // No ": " anywhere means the line is written compact, not indented.
    EXPECT_EQ(text.find(": "), std::string::npos) << "compact";
    const json line = json::parse(text);
    EXPECT_EQ(line["ts"], "2025-03-05T14:07:09.250Z");
    EXPECT_EQ(line["kind"], "menu");
    EXPECT_EQ(line["message"], "opened the menu");
    EXPECT_EQ(line["path"], "a/b");
    EXPECT_EQ(line["n"], 3);
    EXPECT_EQ(line.size(), 5u);
    EXPECT_TRUE(r.systemLog.empty());
}

TEST(FlightRecorderRecord, AlwaysWritesMillisecondsEvenOnAWholeSecond)
{
    Recorder r;
    // On a whole second the stamp still carries .000, so every ts has the same width and form.
    r.clock = *parseIso8601("2025-03-05T14:07:09Z");
    r.recorder.record(FlightKind::quit, "quit");
    EXPECT_EQ(r.recorder.entries().at(0)["ts"], "2025-03-05T14:07:09.000Z");
}

TEST(FlightRecorderRecord, DropsAnEventWhoseDetailIsNotFiniteWithoutTellingTheSystemLog)
{
    Recorder r;
    r.recorder.record(FlightKind::store, "kept");
    // Infinity at the top level and NaN inside an array both drop the event, and neither reaches
    // the system log, unlike a failed append.
    r.recorder.record(FlightKind::store, "dropped", {{"ms", std::numeric_limits<double>::infinity()}});
    r.recorder.record(FlightKind::store, "dropped", {{"list", json::array({1, std::nan("")})}});
    const auto entries = r.recorder.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["message"], "kept");
    EXPECT_TRUE(r.systemLog.empty());
}

TEST(FlightRecorderRecord, KeepsAnEventWithInvalidUtf8AsReplacementCharacters)
{
    Recorder r;
    // The invalid byte becomes the replacement character's bytes and the event is kept, not
    // dropped.
    r.recorder.record(FlightKind::error, std::string("bad \xff byte"));
    const auto entries = r.recorder.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["message"], "bad \xEF\xBF\xBD byte");
}

TEST(FlightRecorderRecord, AFailedAppendGoesToTheSystemLogAndNeverThrows)
{
    Recorder r;
    // A file where the diagnostics folder should be: no folder, no log.
    writeFile(r.diagnostics(), "not a folder");
    r.recorder.record(FlightKind::store, "lost");
    ASSERT_EQ(r.systemLog.size(), 1u);
    // The failure is reported once, with a fixed prefix, and record() returns normally; the
    // blocking file is left as it was.
    EXPECT_TRUE(r.systemLog[0].starts_with("Typlark flight recorder append failed: ")) << r.systemLog[0];
    EXPECT_EQ(readFile(r.diagnostics()), "not a folder");
    EXPECT_TRUE(r.recorder.entries().empty());
}

TEST(FlightRecorderRecord, WorkLostToAnExceptionIsToldToTheSystemLog)
{
    Recorder r;
    // An exception thrown by the update callback is caught inside update() and reported as one
    // system log line.
    r.recorder.update([](DiagnosticState&) { throw std::runtime_error("out of memory"); });
    ASSERT_EQ(r.systemLog.size(), 1u);
    EXPECT_TRUE(r.systemLog[0].starts_with("Typlark flight recorder dropped a diagnostic state change ("))
        << r.systemLog[0];
}

TEST(FlightLogRotation, RotatesOnlyWhenANonEmptyLogWouldPassTheCap)
{
    struct Case {
        const char* name;
        // existing counts the whole log, line feed included, so 50 means 49 'x' plus a line feed.
        std::size_t existing; // bytes already in the log; 0 = no log
        std::size_t line;
        bool rotates;
    };
    // Rotation happens only when the log exists and is non-empty and its size plus the new line
    // passes the 100-byte cap: 50+60=110 rotates, 50+50=100 does not, a missing log takes even 150
    // bytes, and 1+150 rotates.
    const Case cases[] = {
        {"60 onto 50 passes 100", 50, 60, true},
        {"50 onto 50 reaches exactly 100", 50, 50, false},
        {"150 into a missing log", 0, 150, false},
        {"150 onto 1 byte", 1, 150, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        FlightLog log(dir.path(), 100, 3);
        if (c.existing > 0) {
            writeFile(log.logFile(), std::string(c.existing - 1, 'x') + "\n");
        }
        // append() gives no value on success and an error otherwise.
        ASSERT_EQ(log.append(lineOfSize(c.line)), std::nullopt);
        EXPECT_EQ(fs::exists(log.rotatedFile(1)), c.rotates);
        // After a rotation the new log holds only the new line; without one, the line is added to
        // the existing bytes.
        EXPECT_EQ(fs::file_size(log.logFile()), c.rotates ? c.line : c.existing + c.line);
    }
}

TEST(FlightLogAppend, ALineCutShortDoesNotSwallowTheNextRecord)
{
    TempDir dir;
    FlightLog log(dir.path(), 10'000, 3);
    ASSERT_EQ(log.append("{\"kind\":\"store\",\"message\":\"first\"}\n"), std::nullopt);
    // A full disk took the end of the next record.
    std::ofstream(log.logFile(), std::ios::app) << "{\"kind\":\"store\",\"mess";
    ASSERT_EQ(log.append("{\"kind\":\"store\",\"message\":\"after\"}\n"), std::nullopt);
    std::vector<std::string> messages;
    for (const auto& entry : log.entries()) {
        messages.push_back(entry.value("message", ""));
    }
    // The cut-off fragment is dropped and "after" is still read whole, so the broken text did not
    // absorb the next record.
    EXPECT_EQ(messages, (std::vector<std::string>{"first", "after"}));
}

TEST(FlightLogRotation, ShiftsOneToTwoToThreeAndDropsTheOldest)
{
    TempDir dir;
    FlightLog log(dir.path(), 100, 3);
    writeFile(log.logFile(), "current\n");
    writeFile(log.rotatedFile(1), "one\n");
    writeFile(log.rotatedFile(2), "two\n");
    writeFile(log.rotatedFile(3), "three\n");
    // Rotation moves 2 to 3, 1 to 2 and the current log to 1, deleting the old 3; with three kept
    // there is never a 4.
    log.rotate();
    EXPECT_FALSE(fs::exists(log.logFile()));
    EXPECT_EQ(readFile(log.rotatedFile(1)), "current\n");
    EXPECT_EQ(readFile(log.rotatedFile(2)), "one\n");
    EXPECT_EQ(readFile(log.rotatedFile(3)), "two\n");
    EXPECT_FALSE(fs::exists(log.rotatedFile(4)));

    // A gap: only flight.2 and a current log.
    fs::remove(log.rotatedFile(1));
    fs::remove(log.rotatedFile(3));
    writeFile(log.logFile(), "current\n");
    log.rotate();
    EXPECT_EQ(readFile(log.rotatedFile(1)), "current\n");
    EXPECT_FALSE(fs::exists(log.rotatedFile(2)));
    EXPECT_EQ(readFile(log.rotatedFile(3)), "one\n");
}

TEST(FlightLogRotation, KeepingNoOlderFileStillKeepsOne)
{
    TempDir dir;
    // A keep of zero is treated as one: the current log replaces flight.1, and only that rotated
    // file is listed.
    FlightLog log(dir.path(), 100, 0);
    writeFile(log.logFile(), "older\n");
    writeFile(log.rotatedFile(1), "oldest\n");
    log.rotate();
    EXPECT_EQ(readFile(log.rotatedFile(1)), "older\n");
    EXPECT_EQ(log.rotatedFiles(), std::vector<fs::path>{log.rotatedFile(1)});
}

TEST(FlightLogRotation, AStuckOldestFileMakesTheShiftStopInsteadOfOverwriting)
{
    TempDir dir;
    FlightLog log(dir.path(), 100, 3);
    // The oldest slot cannot be deleted (a non-empty folder stands there).
    fs::create_directories(log.rotatedFile(3));
    writeFile(log.rotatedFile(3) / "keep", "k");
    writeFile(log.rotatedFile(1), "one\n");
    writeFile(log.rotatedFile(2), "two\n");
    writeFile(log.logFile(), std::string(80, 'c') + "\n");

    // 81 bytes plus 60 passes the cap, yet with the shift blocked no rotated file is overwritten
    // and the line is appended past the cap.
    ASSERT_EQ(log.append(lineOfSize(60)), std::nullopt);
    EXPECT_EQ(readFile(log.rotatedFile(1)), "one\n");
    EXPECT_EQ(readFile(log.rotatedFile(2)), "two\n");
    EXPECT_EQ(readFile(log.logFile()), std::string(80, 'c') + "\n" + lineOfSize(60))
        << "nothing replaced, the new line still written";
}

TEST(FlightRecorderEntries, ReadsOldestFileFirstAndFiltersOnlyKnownOtherKinds)
{
    Recorder r;
    fs::create_directories(r.diagnostics());
    // Files are read oldest first: flight.2, flight.1, then the current log.
    writeFile(r.rotated(2),
              R"({"kind":"expansion","n":1})"
              "\n");
    // The blank line is skipped and n=3 has no kind.
    writeFile(r.rotated(1),
              R"({"kind":"quit","n":2})"
              "\n\n"
              R"({"n":3})"
              "\n");
    // Kind "other" and the numeric kind 7 are not known kinds; the [1,2] array and the cut-off
    // last line are not objects and are skipped.
    writeFile(r.recorder.logFile(),
              R"({"kind":"other","n":4})"
              "\n"
              R"({"kind":7,"n":5})"
              "\n"
              R"([1,2])"
              "\n"
              R"({"kind":"expansion","n":6})"
              "\n"
              R"({"kind":"exp)");

    auto numbers = [](const std::vector<json>& entries) {
        std::vector<int> out;
        for (const auto& e : entries) {
            out.push_back(e["n"].get<int>());
        }
        return out;
    };
    EXPECT_EQ(numbers(r.recorder.entries()), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // A filter removes only known kinds outside the set: quit (n=2) goes, while missing or unknown
    // kinds (3, 4, 5) stay.
    EXPECT_EQ(numbers(r.recorder.entries(std::set{FlightKind::expansion})), (std::vector<int>{1, 3, 4, 5, 6}));
    // An empty set removes every known kind, leaving only the events without a known kind.
    EXPECT_EQ(numbers(r.recorder.entries(std::set<FlightKind>{})), (std::vector<int>{3, 4, 5}));
}

TEST(FlightRecorderEntries, ReadsNewestFirstAndStopsAtTheFirstEventBeforeTheStart)
{
    Recorder r;
    fs::create_directories(r.diagnostics());
    const auto line = [](int n, const char* ts, const char* kind = "expansion") {
        return "{\"kind\":\"" + std::string(kind) + "\",\"n\":" + std::to_string(n) + ",\"ts\":\"" + ts + "\"}\n";
    };
    // flight.3 holds the oldest event; the walk reaches it only when the start is early enough.
    writeFile(r.rotated(3), line(1, "2025-03-17T10:00:00.000Z")); // never opened
    // Event 3's stamp has no fraction and must still count as a timestamp.
    writeFile(r.rotated(2), line(2, "2025-03-18T10:00:00.000Z") + line(3, "2025-03-19T10:00:00Z"));
    writeFile(r.rotated(1), line(4, "2025-03-19T11:00:00.000Z") + "not json\n\n" + line(5, "2025-03-19T12:00:00.000Z"));
    // Event 6 is a quit and event 7 has no ts or kind; the last line has no line feed and is cut
    // off, so n=9 is never visited.
    writeFile(r.recorder.logFile(),
              line(6, "2025-03-19T13:00:00.000Z", "quit") + "{\"n\":7}\n" + line(8, "2025-03-19T14:00:00.000Z")
                  + R"({"kind":"expansion","n":9,"ts":"2025-03-20T00:00:00.000Z")");
    // The visitor returns false once it has collected stopAfter events, which ends the walk.
    const auto read = [&](std::optional<std::set<FlightKind>> kinds, const char* since, int stopAfter = 100) {
        std::vector<std::int64_t> out;
        r.recorder.readNewestFirst(kinds, *parseIso8601(since), [&](const FlightFields& fields) {
            out.push_back(static_cast<std::int64_t>(fields.find("n")->number()));
            return static_cast<int>(out.size()) < stopAfter;
        });
        return out;
    };
    using N = std::vector<std::int64_t>;
    // The first event before the start ends the walk: 2 is never visited
    // and flight.3.jsonl never read.
    EXPECT_EQ(read(std::nullopt, "2025-03-19T00:00:00Z"), (N{8, 7, 6, 5, 4, 3}));
    // Quit event 6 is filtered out while 7, having no kind, stays.
    EXPECT_EQ(read(std::set{FlightKind::expansion}, "2025-03-19T00:00:00Z"), (N{8, 7, 5, 4, 3}))
        << "an event without a kind stays, as in entries()";
    // Event 4, stamped 11:00, is before a start of 11:30, so the walk ends after 5.
    EXPECT_EQ(read(std::nullopt, "2025-03-19T11:30:00Z"), (N{8, 7, 6, 5}));
    EXPECT_EQ(read(std::nullopt, "2025-03-19T00:00:00Z", 2), (N{8, 7})) << "the visitor stops it";
    // With an early start nothing stops the walk, and flight.3 is read too.
    EXPECT_EQ(read(std::nullopt, "2025-03-01T00:00:00Z"), (N{8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST(FlightRecorderEntries, ReadsLongFilesBackAcrossBlocks)
{
    Recorder r;
    fs::create_directories(r.diagnostics());
    // Lines of every length up to 4,000 bytes across a few megabytes, so
    // line ends fall everywhere around the blocks read, one line longer
    // than a block, and a last line without its line end.
    std::string text;
    std::vector<std::int64_t> written;
    for (int n = 0; text.size() < 3'500'000; ++n) {
        // n*7919 % 4000 spreads pads over 0 to 3,999 bytes, and n=700 gets a 1.5 MB pad, longer
        // than any block read.
        const std::size_t pad = n == 700 ? 1'500'000 : static_cast<std::size_t>(n * 7919 % 4000);
        text += "{\"n\":" + std::to_string(n) + ",\"pad\":\"" + std::string(pad, 'x') + "\"}\n";
        written.push_back(n);
    }
    // Removing the final line feed checks that a last line without one is still read.
    text.pop_back();
    writeFile(r.recorder.logFile(), text);
    std::vector<std::int64_t> read;
    // distantPast() lets no event end the walk, so every line must come back in exact reverse
    // order.
    r.recorder.readNewestFirst(std::nullopt, distantPast(), [&](const FlightFields& fields) {
        read.push_back(static_cast<std::int64_t>(fields.find("n")->number()));
        return true;
    });
    std::reverse(written.begin(), written.end());
    EXPECT_EQ(read, written);
}

TEST(FlightRecorderEntries, MissingFilesGiveNothing)
{
    Recorder r;
    EXPECT_TRUE(r.recorder.entries().empty());
}

TEST(FlightRecorderSweep, DropsOnlyOldStampedLinesAndKeepsAnUntouchedLogByteForByte)
{
    Recorder r;
    const Date now = *parseIso8601("2025-03-20T12:00:00Z");
    fs::create_directories(r.diagnostics());
    const std::string recent = R"({"kind":"store","ts":"2025-03-19T12:00:00.000Z"})";
    const std::string old = R"({"kind":"store","ts":"2025-03-01T12:00:00.000Z"})";
    const std::string oldNoFraction = R"({"kind":"store","ts":"2025-03-01T12:00:00Z"})";
    const std::string oldNumber = R"({"kind":"store","ts":12})";
    const std::string truncated = R"({"kind":"store","ts":"2025-03-01T12:00:00.000Z")";

    // Only recent is within seven days; the others are old but lack the millisecond stamp, have a
    // numeric ts, or are cut off.
    const std::string untouched = recent + "\n\n" + oldNoFraction + "\n" + oldNumber + "\n" + truncated;
    writeFile(r.recorder.logFile(), untouched);
    // A day count of zero or below removes nothing.
    for (std::int64_t days : {0, -3}) {
        EXPECT_EQ(r.recorder.sweep(days, now), 0);
    }
    EXPECT_EQ(r.recorder.sweep(7, now), 0);
    // When nothing is removed the file is not rewritten, so its blank line and missing final line
    // feed stay.
    EXPECT_EQ(readFile(r.recorder.logFile()), untouched) << "blank lines survive when nothing goes";

    // Two old stamped lines are added; sweep counts both, and the rewrite drops blank lines and
    // ends every kept line, even the cut-off one, with a line feed.
    writeFile(r.recorder.logFile(), old + "\n\n" + untouched + "\n" + old + "\n");
    EXPECT_EQ(r.recorder.sweep(7, now), 2);
    EXPECT_EQ(readFile(r.recorder.logFile()),
              recent + "\n" + oldNoFraction + "\n" + oldNumber + "\n" + truncated + "\n");
}

TEST(FlightRecorderSweep, DeletesRotatedLogsByModificationDate)
{
    Recorder r;
    const Date now = *parseIso8601("2025-03-20T12:00:00Z");
    fs::create_directories(r.diagnostics());
    writeFile(r.rotated(1), "{}\n");
    writeFile(r.rotated(2), "{}\n");
    writeFile(r.rotated(3), "{}\n");
    // Rotated files are judged by modification time, not content: one day old stays, eight and
    // thirty days go.
    setModified(r.rotated(1), now - std::chrono::hours(24));
    setModified(r.rotated(2), now - std::chrono::hours(24 * 8));
    setModified(r.rotated(3), now - std::chrono::hours(24 * 30));
    EXPECT_EQ(r.recorder.sweep(7, now), 2) << "no current log: only the rotated files count";
    EXPECT_TRUE(fs::exists(r.rotated(1)));
    EXPECT_FALSE(fs::exists(r.rotated(2)));
    EXPECT_FALSE(fs::exists(r.rotated(3)));
}

TEST(FlightRecorderClear, EmptiesTheLogDropsRotationsAndLeavesTheState)
{
    // A 100-byte cap makes five records rotate the log at least once.
    Recorder r(100, 3);
    r.recorder.permission("accessibility", "granted");
    for (int i = 0; i < 5; ++i) {
        r.recorder.record(FlightKind::store, "saved group " + std::to_string(i));
    }
    ASSERT_TRUE(fs::exists(r.rotated(1)));
    // flushState() writes the state file first, so clear() can be shown to leave it byte for byte.
    r.recorder.flushState();
    const std::string state = readFile(r.recorder.stateFile());
    EXPECT_TRUE(r.recorder.clear().ok());
    // Clearing leaves an empty current log rather than none, removes rotated files, and later
    // records append as usual.
    EXPECT_TRUE(fs::exists(r.recorder.logFile()));
    EXPECT_EQ(fs::file_size(r.recorder.logFile()), 0u);
    EXPECT_FALSE(fs::exists(r.rotated(1)));
    EXPECT_EQ(readFile(r.recorder.stateFile()), state);
    r.recorder.record(FlightKind::quit, "quit");
    EXPECT_EQ(r.recorder.entries().size(), 1u);
}

TEST(FlightRecorderClear, WithoutAFolderCreatesNothing)
{
    Recorder r;
    EXPECT_TRUE(r.recorder.clear().ok());
    EXPECT_FALSE(fs::exists(r.diagnostics()));
}

TEST(FlightRecorderClear, SaysWhenTheLogCouldNotBeEmptied)
{
    Recorder r;
    r.recorder.record(FlightKind::quit, "quit");
    // A read-only folder refuses the empty replacement.
    fs::permissions(r.diagnostics(), fs::perms::owner_read | fs::perms::owner_exec);
    const auto cleared = r.recorder.clear();
    // Permissions are restored before any assertion so the temporary folder can still be removed;
    // root ignores them, hence the skip.
    fs::permissions(r.diagnostics(), fs::perms::owner_all);
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes anywhere";
    }
    ASSERT_FALSE(cleared.ok());
    EXPECT_FALSE(cleared.error().empty());
    // A failed clear reports an error and leaves the earlier entry readable.
    EXPECT_EQ(r.recorder.entries().size(), 1u);
}

TEST(FlightRecorderTyped, LaunchRecordsVersionPidAndTheRunningSystem)
{
    Recorder r;
    // launch() writes version, build and pid into both the event and the state; launchedAt and
    // updatedAt come from the hook clock.
    r.recorder.launch("1.4.0", "812");
    const auto e = r.recorder.entries().at(0);
    EXPECT_EQ(e["kind"], "launch");
    EXPECT_EQ(e["message"], "Typlark 1.4.0 (812) launched");
    EXPECT_EQ(e["version"], "1.4.0");
    EXPECT_EQ(e["build"], "812");
    EXPECT_EQ(e["pid"], ::getpid());
    EXPECT_EQ(e["macOS"], operatingSystemDescription());
    // The system description key holds operatingSystemDescription(), which must name Linux here.
    EXPECT_NE(e["macOS"].get<std::string>().find("Linux"), std::string::npos);

    const auto s = r.recorder.state();
    EXPECT_EQ(s.appVersion, "1.4.0");
    EXPECT_EQ(s.build, "812");
    EXPECT_EQ(s.pid, ::getpid());
    EXPECT_EQ(s.launchedAt, kStart);
    EXPECT_EQ(s.updatedAt, kStart);
    r.recorder.flushState();
    const auto file = DiagnosticState::fromJson(json::parse(readFile(r.recorder.stateFile())));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->appVersion, "1.4.0");
}

TEST(FlightRecorderTyped, PermissionAndSecureInputMessagesDetailsAndState)
{
    Recorder r;
    // The state keeps only the latest status per permission, so two calls leave one map entry.
    r.recorder.permission("inputMonitoring", "notGranted");
    r.recorder.permission("inputMonitoring", "granted");
    r.recorder.secureInput(true, std::string("Passwords"), 4242, "screen-lock");
    // Without holder or PID the message says "unknown" and both keys are left out.
    r.recorder.secureInput(true, std::nullopt, std::nullopt, "poll");
    // The clock moves so the state's secure-input time can be told apart from the earlier calls.
    r.clock = kStart + std::chrono::seconds(5);
    r.recorder.secureInput(false, std::nullopt, std::nullopt, "poll");

    const auto e = r.recorder.entries();
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[1]["message"], "inputMonitoring: granted");
    EXPECT_EQ(e[1]["permission"], "inputMonitoring");
    EXPECT_EQ(e[1]["status"], "granted");
    EXPECT_EQ(e[2]["kind"], "secure-input");
    EXPECT_EQ(e[2]["message"], "Secure Input on, held by Passwords");
    EXPECT_EQ(e[2]["holder"], "Passwords");
    EXPECT_EQ(e[2]["holderPID"], 4242);
    EXPECT_EQ(e[2]["enabled"], true);
    EXPECT_EQ(e[2]["method"], "screen-lock");
    EXPECT_EQ(e[3]["message"], "Secure Input on, held by unknown");
    EXPECT_FALSE(e[3].contains("holder"));
    EXPECT_FALSE(e[3].contains("holderPID"));
    EXPECT_EQ(e[4]["message"], "Secure Input off");
    EXPECT_EQ(e[4]["enabled"], false);

    const auto s = r.recorder.state();
    EXPECT_EQ(s.permissions, (std::map<std::string, std::string>{{"inputMonitoring", "granted"}}));
    EXPECT_EQ(s.secureInput,
              (DiagnosticState::SecureInput{false, std::nullopt, std::nullopt, kStart + std::chrono::seconds(5)}));
}

TEST(FlightRecorderTyped, ExpansionRecordsLengthsNeverText)
{
    Recorder r;
    const auto id = *Uuid::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    // The identifier is written in upper case, and the message is built as strategy, outcome and
    // app.
    r.recorder.expansion({.snippetID = id,
                          .label = "Signature",
                          .abbreviationLength = 4,
                          .expansionLength = 120,
                          .app = "org.gnome.TextEditor",
                          .strategy = "AXReplace",
                          .outcome = "inserted",
                          .milliseconds = 12.5});
    // With no app the message says "unknown app" while the app field is empty; a reason follows a
    // colon, and unset identifier and label keys are left out.
    r.recorder.expansion(
        {.abbreviationLength = 3, .strategy = "none", .outcome = "skipped", .reason = "Secure Input is on"});

    const auto e = r.recorder.entries();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0]["message"], "AXReplace inserted in org.gnome.TextEditor");
    EXPECT_EQ(e[0]["snippetID"], "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(e[0]["label"], "Signature");
    EXPECT_EQ(e[0]["abbreviationLength"], 4);
    EXPECT_EQ(e[0]["expansionLength"], 120);
    EXPECT_EQ(e[0]["app"], "org.gnome.TextEditor");
    EXPECT_EQ(e[0]["ms"], 12.5);
    EXPECT_FALSE(e[0].contains("reason"));
    EXPECT_EQ(e[1]["message"], "none skipped in unknown app: Secure Input is on");
    EXPECT_EQ(e[1]["app"], "");
    EXPECT_EQ(e[1]["reason"], "Secure Input is on");
    EXPECT_FALSE(e[1].contains("snippetID"));
    EXPECT_FALSE(e[1].contains("label"));
    for (const char* key :
         {"ts", "kind", "message", "abbreviationLength", "expansionLength", "app", "strategy", "outcome", "ms"}) {
        EXPECT_TRUE(e[1].contains(key)) << key;
    }

    const auto s = r.recorder.state();
    // Both calls count as expansions, and lastExpansion describes only the later one.
    EXPECT_EQ(s.expansions, 2);
    EXPECT_EQ(s.lastExpansion, (DiagnosticState::LastExpansion{kStart, "", "none", "skipped", 0, 0}));
}

TEST(FlightRecorderTyped, NearMissCountsGraphemesAndLeavesTheExpansionCount)
{
    Recorder r;
    // The abbreviation's first two four-byte sequences make one grapheme, so with "sig" its length
    // is 4.
    r.recorder.nearMiss(std::nullopt, std::nullopt, "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBDsig", "space", "Tab", "xterm");
    // A label, when given, replaces "a snippet" in the message; no app gives an empty app field.
    r.recorder.nearMiss(Uuid::random(), std::string("Address"), "addr", "Return", "Tab or space", std::nullopt);

    const auto e = r.recorder.entries();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0]["kind"], "expansion");
    EXPECT_EQ(e[0]["message"], "a snippet did not expand: space is not one of its expansion keys (Tab is)");
    EXPECT_EQ(e[0]["abbreviationLength"], 4) << "a skin-toned thumb is one character";
    EXPECT_EQ(e[0]["expansionLength"], 0);
    EXPECT_EQ(e[0]["strategy"], "none");
    EXPECT_EQ(e[0]["outcome"], "near-miss");
    EXPECT_EQ(e[0]["ms"], 0);
    EXPECT_EQ(e[0]["key"], "space");
    EXPECT_EQ(e[0]["fires"], "Tab");
    EXPECT_EQ(e[0]["app"], "xterm");
    EXPECT_FALSE(e[0].contains("reason"));
    EXPECT_EQ(e[1]["message"], "Address did not expand: Return is not one of its expansion keys (Tab or space is)");
    EXPECT_EQ(e[1]["app"], "");

    const auto s = r.recorder.state();
    // Near misses are written with kind expansion but do not raise the expansion count; only
    // lastNearMiss changes.
    EXPECT_EQ(s.expansions, 0);
    EXPECT_EQ(s.lastNearMiss, (DiagnosticState::NearMiss{kStart, "Address", "Return", "Tab or space"}));
}

TEST(FlightRecorderTyped, ErrorRecordsContextAndLeavesTheState)
{
    // error() accepts an object with message() as well as a plain string; both give "context:
    // message".
    struct Failure {
        std::string message() const { return "The disk is full."; }
    };
    Recorder r;
    r.recorder.error("flush on quit", Failure{});
    r.recorder.error("sync", "The server did not answer.");
    const auto e = r.recorder.entries();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0]["kind"], "error");
    EXPECT_EQ(e[0]["message"], "flush on quit: The disk is full.");
    EXPECT_EQ(e[0]["context"], "flush on quit");
    EXPECT_EQ(e[1]["message"], "sync: The server did not answer.");
    r.recorder.flushState();
    // error() leaves the state alone, and flushing an untouched state writes no file at all.
    EXPECT_FALSE(fs::exists(r.recorder.stateFile()));
    EXPECT_EQ(r.recorder.state(), DiagnosticState{});
}

TEST(FlightRecorderUpdate, CommitsSortedStateAndSurvivesAnUnwritableFolder)
{
    Recorder r;
    // Even an empty update commits, stamping updatedAt with whole seconds in an indented file.
    r.recorder.update([](DiagnosticState&) {});
    r.recorder.flushState();
    const std::string first = readFile(r.recorder.stateFile());
    EXPECT_NE(first.find("\"updatedAt\": \"2025-03-05T14:07:09Z\""), std::string::npos) << first;

    r.recorder.update([](DiagnosticState& s) {
        s.lastSaveError = "groups could not be saved.";
        s.groupCount = 3;
    });
    // Resetting an optional field removes its key from the file rather than writing null.
    r.recorder.update([](DiagnosticState& s) {
        s.lastSaveError.reset();
        s.groupCount = 4;
    });
    r.recorder.flushState();
    const std::string text = readFile(r.recorder.stateFile());
    const json object = json::parse(text);
    EXPECT_EQ(object["groupCount"], 4);
    EXPECT_FALSE(object.contains("lastSaveError"));
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) {
        keys.push_back(key);
    }
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_LT(text.find("\"appVersion\""), text.find("\"build\"")) << "keys sorted in the file itself";

    Recorder blocked;
    // With the folder blocked, the state still updates in memory and nothing reaches the system
    // log.
    writeFile(blocked.diagnostics(), "not a folder");
    blocked.recorder.update([](DiagnosticState& s) { s.ruleCount = 12; });
    blocked.recorder.flushState();
    EXPECT_EQ(blocked.recorder.state().ruleCount, 12);
    EXPECT_TRUE(blocked.systemLog.empty()) << "state failures are silent";
}

TEST(FlightRecorderUpdate, TheFileEndsAtTheLatestCommitAfterABurstEvenWithoutAFlush)
{
    TempDir dir;
    const StoreLayout layout(dir.path());
    {
        // Built with default hooks; 500 quick updates must all be reflected once the recorder is
        // destroyed.
        FlightRecorder recorder(layout, 10'000'000, 3);
        for (int i = 1; i <= 500; ++i) {
            recorder.update([i](DiagnosticState& s) { s.ruleCount = i; });
        }
    } // destroying the recorder writes what is pending
    const auto state = DiagnosticState::fromJson(json::parse(readFile(layout.diagnosticsDirectory() / "state.json")));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->ruleCount, 500);
}

TEST(FlightRecorderThreads, EightThreadsNeverInterleaveALineAndLoseNothing)
{
    // Small files so rotation happens again and again while threads append.
    Recorder r(64 * 1024, 64);
    r.clock = currentDate();
    constexpr int kThreads = 8;
    constexpr int kEach = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&r, t] {
            for (int i = 0; i < kEach; ++i) {
                // Lines of very different lengths make a torn write visible.
                const std::string pad(static_cast<std::size_t>((i * 37 + t * 101) % 900), 'a' + t);
                // Every fourth event goes through expansion(), which also raises the state's
                // count.
                if (i % 4 == 0) {
                    r.recorder.expansion({.label = pad,
                                          .abbreviationLength = t,
                                          .expansionLength = i,
                                          .strategy = "KeyEvents",
                                          .outcome = "inserted"});
                } else {
                    std::string message = "t";
                    message += std::to_string(t);
                    r.recorder.record(FlightKind::store, message, {{"i", i}, {"pad", pad}});
                }
                if (i % 50 == 0) {
                    r.recorder.update([t](DiagnosticState& s) { s.ruleCount = t; });
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }

    // Each event maps to a unique (thread, index) pair: expansions carry them as the two lengths,
    // store events as "t<n>" and i, so a duplicate shrinks the set.
    std::set<std::pair<int, int>> seen;
    int expansions = 0;
    const auto files = r.recorder.entries();
    for (const auto& e : files) {
        if (e["kind"] == "expansion") {
            seen.emplace(e["abbreviationLength"].get<int>(), e["expansionLength"].get<int>());
            ++expansions;
        } else {
            seen.emplace(std::stoi(e["message"].get<std::string>().substr(1)), e["i"].get<int>());
        }
    }
    EXPECT_EQ(files.size(), std::size_t(kThreads * kEach)) << "every line decodes, none lost";
    EXPECT_EQ(seen.size(), std::size_t(kThreads * kEach));
    // A second rotated file shows the log rotated at least twice while threads appended.
    EXPECT_TRUE(fs::exists(r.rotated(2))) << "the run crossed rotations";
    // Every byte of every file belongs to a whole line.
    std::size_t lines = 0;
    // Each .jsonl file is read raw through lines(), which throws on any partial line.
    for (const auto& entry : fs::directory_iterator(r.diagnostics())) {
        if (entry.path().extension() == ".jsonl") {
            lines += r.lines(entry.path()).size();
        }
    }
    EXPECT_EQ(lines, std::size_t(kThreads * kEach));
    // The in-memory count must equal the expansion lines actually written.
    EXPECT_EQ(r.recorder.state().expansions, expansions);
    r.recorder.flushState();
    const auto state = DiagnosticState::fromJson(json::parse(readFile(r.recorder.stateFile())));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->expansions, expansions) << "the last commit holds the final count";
    EXPECT_TRUE(r.systemLog.empty());
}

TEST(OperatingSystem, DescribesDistributionAndKernel)
{
    struct Case {
        const char* osRelease;
        const char* expected;
    };
    // PRETTY_NAME is used when non-empty, else NAME with VERSION, after quotes and escaped quotes
    // are removed and comments skipped; with no release text only the kernel part remains, joined
    // by "; ".
    const Case cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm); Linux 6.1.0-18-amd64"},
        {"# comment\nNAME=Fedora\nVERSION='40 (Workstation \\'Edition\\')'\n",
         "Fedora 40 (Workstation 'Edition'); Linux 6.1.0-18-amd64"},
        {"PRETTY_NAME=\"\"\nNAME=Arch\n", "Arch; Linux 6.1.0-18-amd64"},
        {"", "Linux 6.1.0-18-amd64"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describeOperatingSystem(c.osRelease, "Linux", "6.1.0-18-amd64"), c.expected) << c.osRelease;
    }
}
