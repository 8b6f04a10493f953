// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "TempDir.h"
#include "app/bench/LatencyBenchRun.h"
#include "core/ManualScheduler.h"
#include "platform/fake/FakeActiveApp.h"
#include "platform/fake/FakeTextEditorLauncher.h"

using namespace typlark;
using app::LatencyBenchRun;
using namespace std::chrono_literals;

namespace {

// One flight-recorder call captured from the run: kind, message and its detail fields.
struct Event {
    core::FlightKind kind;
    std::string message;
    core::FlightDetails fields;
};

// An engine that takes 5 ms per insertion and counts what it was asked.
class TimedEngine final : public engine::ExpansionEngine {
public:
    // The counters are references into the fixture, so the test reads them after the run; onInsert
    // runs on every insertion, before its completion is scheduled.
    TimedEngine(engine::Strategy strategy, core::Scheduler& scheduler, int& inserts, int& undos,
                std::function<void()> onInsert)
        : m_strategy(strategy)
        , m_scheduler(scheduler)
        , m_inserts(inserts)
        , m_undos(undos)
        , m_onInsert(std::move(onInsert))
    {
    }
    // Reports the strategy's raw name, which the progress lines and report cells show, e.g.
    // Pasteboard.
    std::string name() const override { return std::string(engine::toRaw(m_strategy)); }
    bool canHandle(const std::optional<std::string>&) const override { return true; }
    // Completion arrives 5 ms of manual-scheduler time later, so every measured insertion takes 5
    // ms and report cells show a p50 of 5.0. The hook runs first, which lets a test change the
    // front window while the insertion is still out.
    void expand(const engine::ExpansionRequest&, engine::OutcomeHandler done) override
    {
        ++m_inserts;
        if (m_onInsert) {
            m_onInsert();
        }
        m_scheduler.schedule(5ms, [done] { done(engine::ExpansionOutcome::inserted(5)); });
    }
    // Undo completes at once and only counts, so undos can be compared with insertions.
    void undo(const engine::UndoRecord&, engine::OutcomeHandler done) override
    {
        ++m_undos;
        done(engine::ExpansionOutcome::inserted(1));
    }

private:
    engine::Strategy m_strategy;
    core::Scheduler& m_scheduler;
    int& m_inserts;
    int& m_undos;
    std::function<void()> m_onInsert;
};

// Wires a LatencyBenchRun to fakes and a manual clock: nothing moves until the scheduler is
// advanced, and every callback lands in a vector the test inspects.
struct Bench {
    core::ManualClock clock;
    core::ManualScheduler scheduler{clock};
    platform::FakeTextEditorLauncher launcher;
    platform::FakeActiveApp activeApp;
    std::vector<Event> events;
    std::vector<std::string> lines;
    std::vector<std::optional<std::filesystem::path>> finished;
    int inserts = 0;
    int undos = 0;
    std::function<void()> onInsert;
    typlark::test::TempDir dir{"typlark-bench-run-test"};
    std::filesystem::path root = dir.path();
    std::unique_ptr<LatencyBenchRun> run;

    Bench()
    {
        std::filesystem::create_directories(root / "scratch");
        // A fixed start time keeps recorded timestamps the same on every run.
        clock.set(*core::parseIso8601("2025-01-31T09:15:02Z"));
        // The front window belongs to the editor and its title carries the scratch file name; a
        // test that changes the title makes the run treat the window as no scratch document.
        activeApp.current = platform::AppIdentity{"org.example.Editor", 0, "", "", "typlark-bench.txt - Editor"};
        LatencyBenchRun::Dependencies d;
        // Each strategy gets its own router holding one TimedEngine; the insertion hook goes
        // through this, so a test may set onInsert after the fixture is built.
        d.routerFor = [this](engine::Strategy s) {
            engine::ExpansionRouter::Engines engines;
            engines[s] = std::make_unique<TimedEngine>(s, scheduler, inserts, undos, [this] {
                if (onInsert) {
                    onInsert();
                }
            });
            return std::make_unique<engine::ExpansionRouter>(std::move(engines), clock);
        };
        d.launcher = &launcher;
        d.activeApp = &activeApp;
        d.scheduler = &scheduler;
        d.clock = &clock;
        d.record = [this](core::FlightKind k, const std::string& m, const core::FlightDetails& f) {
            events.push_back({k, m, f});
        };
        d.progress = [this](const std::string& line) { lines.push_back(line); };
        d.finished = [this](const std::optional<std::filesystem::path>& f) { finished.push_back(f); };
        // The report lands under root, at diagnostics/bench-latency.json.
        d.layout = core::StoreLayout(root);
        d.scratchFolder = root / "scratch";
        d.machine = "desk";
        d.systemVersion = "Linux";
        d.appVersion = "1.0 (1)";
        run = std::make_unique<LatencyBenchRun>(std::move(d));
    }
    // Two hours of manual time is far more than any run here needs, so every scheduled step fires.
    void runToEnd() { scheduler.advance(std::chrono::hours(2)); }
    // Newest progress line that names a trial, skipping later ones such as Done or Stopped.
    std::string lastTrialLine() const
    {
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            if (it->find(", trial ") != std::string::npos) {
                return *it;
            }
        }
        return {};
    }
};

} // namespace

// One strategy runs 121 trials over seven lengths, from 25 trials at 10 characters to 8 at 2000,
// and undoes each insertion. The counter shows the trials done before the current one, out of 363,
// three strategies' worth of 121. The finished event carries crossover 0 when there is none, and
// the report then has no pasteboardCrossover key.
TEST(LatencyBenchRun, OneEngineRunsItsSevenRowsAndWritesTheReport)
{
    Bench b;
    ASSERT_TRUE(b.run->start(engine::Strategy::pasteboard));
    EXPECT_TRUE(b.run->running());
    b.runToEnd();
    EXPECT_FALSE(b.run->running());
    EXPECT_EQ(b.inserts, 121);
    EXPECT_EQ(b.undos, 121);
    EXPECT_EQ(b.lines.front(), "Pasteboard, 10 characters, trial 1 of 25 (0 of 363 done)");
    EXPECT_EQ(b.lastTrialLine(), "Pasteboard, 2000 characters, trial 8 of 8 (120 of 363 done)");
    EXPECT_EQ(b.lines.back(), "Done. 121 trials written to bench-latency.json.");
    ASSERT_EQ(b.events.size(), 2u);
    EXPECT_EQ(b.events[0].message, "latency bench started");
    EXPECT_EQ(b.events[1].message, "latency bench finished: 121 trials, crossover none");
    EXPECT_EQ(b.events[1].fields, (core::FlightDetails{{"trials", 121}, {"crossover", 0}}));
    EXPECT_EQ(b.launcher.opened.at(0), b.root / "scratch" / "typlark-bench.txt");

    std::ifstream in(b.root / "diagnostics" / "bench-latency.json");
    const auto report = nlohmann::json::parse(in);
    EXPECT_EQ(report["cells"].size(), 7u);
    EXPECT_EQ(report["cells"][0]["p50"], 5.0);
    EXPECT_EQ(report["target"], "org.example.Editor");
    EXPECT_TRUE(report["notes"].empty());
    EXPECT_FALSE(report.contains("pasteboardCrossover"));
}

// KeyEvents skips the 2000-character row and its 8 trials: 121 − 8 = 113 insertions, the last at
// 1000 characters with 112 done before it, and one note in the report.
TEST(LatencyBenchRun, KeyEventsSkipsTheLongestRowWithANote)
{
    Bench b;
    b.run->start(engine::Strategy::keyEvents);
    b.runToEnd();
    EXPECT_EQ(b.inserts, 113);
    EXPECT_EQ(b.lastTrialLine(), "KeyEvents, 1000 characters, trial 8 of 8 (112 of 363 done)");
    std::ifstream in(b.root / "diagnostics" / "bench-latency.json");
    const auto report = nlohmann::json::parse(in);
    ASSERT_EQ(report["notes"].size(), 1u);
    EXPECT_EQ(report["notes"][0],
              "KeyEvents was not measured at 2000 characters: it posts one event per character, "
              "and the shape is already clear by 1,000.");
}

// With no strategy the run covers all three, Pasteboard last: 121 + 113 + 121 = 355 trials. The
// final line shows 362 done, not 354, since the 8 skipped KeyEvents trials still count toward the
// 363.
TEST(LatencyBenchRun, ASecondRequestDuringARunDoesNothing)
{
    Bench b;
    b.run->start(std::nullopt);
    b.scheduler.advance(2s);
    const auto lines = b.lines.size();
    const auto events = b.events.size();
    // A start while running returns false and emits no progress line or event.
    EXPECT_FALSE(b.run->start(engine::Strategy::keyEvents));
    EXPECT_EQ(b.lines.size(), lines);
    EXPECT_EQ(b.events.size(), events);
    b.runToEnd();
    EXPECT_EQ(b.inserts, 355);
    EXPECT_EQ(b.lines.back(), "Done. 355 trials written to bench-latency.json.");
    EXPECT_EQ(b.lastTrialLine(), "Pasteboard, 2000 characters, trial 8 of 8 (362 of 363 done)");
}

TEST(LatencyBenchRun, StopsWhenAskedOrWhenTheScratchDocumentLosesFocus)
{
    {
        Bench b;
        b.run->start(std::nullopt);
        b.scheduler.advance(3s);
        const int before = b.inserts;
        ASSERT_GT(before, 0);
        // Stopping ends the run without a report, undoes everything inserted, and calls finished
        // once.
        b.run->stop();
        b.runToEnd();
        EXPECT_LE(b.inserts, before + 1); // at most the insertion already out
        EXPECT_EQ(b.undos, b.inserts);
        EXPECT_FALSE(b.run->running());
        EXPECT_EQ(b.lines.back(), "Stopped.");
        EXPECT_FALSE(std::filesystem::exists(b.root / "diagnostics" / "bench-latency.json"));
        EXPECT_EQ(b.finished.size(), 1u);
    }
    {
        // Another window comes to the front while an insertion is out: that
        // insertion is not undone into it, and nothing more is typed.
        Bench b;
        // The 30th insertion switches the front window before its completion fires; the run then
        // leaves that insertion in place, types nothing more, and records an error.
        b.onInsert = [&b] {
            if (b.inserts == 30) {
                b.activeApp.current = platform::AppIdentity{"org.gnome.Terminal", 0, "", "", "bash"};
            }
        };
        b.run->start(std::nullopt);
        b.runToEnd();
        EXPECT_EQ(b.inserts, 30);
        EXPECT_EQ(b.undos, 29);
        EXPECT_EQ(b.lines.back(), "Stopped: the scratch document is no longer in front, so nothing more was typed.");
        EXPECT_EQ(b.events.back().kind, core::FlightKind::error);
        EXPECT_FALSE(b.run->running());
    }
    {
        // Another window of the same editor is no scratch document.
        Bench b;
        // Same editor, but the title lacks the scratch name: the run finds no scratch document and
        // records that no text editor could be opened.
        b.activeApp.current->title = "notes.txt - Editor";
        b.run->start(std::nullopt);
        b.runToEnd();
        EXPECT_EQ(b.inserts, 0);
        EXPECT_EQ(b.events.back().message, "latency bench could not open a text editor");
    }
}

TEST(LatencyBenchRun, NoEditorEndsWithAnErrorAndALaterRunStartsFresh)
{
    Bench b;
    // Without an editor, start still returns true, but the run ends at once with one progress line
    // and an error event after the started one.
    b.launcher.editor.reset();
    EXPECT_TRUE(b.run->start(std::nullopt));
    EXPECT_FALSE(b.run->running());
    EXPECT_EQ(b.lines, std::vector<std::string>{"Could not open a text editor document to measure in."});
    ASSERT_EQ(b.events.size(), 2u);
    EXPECT_EQ(b.events[1].kind, core::FlightKind::error);
    EXPECT_EQ(b.events[1].message, "latency bench could not open a text editor");

    // A second start then runs a full 121 trials, so the failed run left no state behind.
    b.launcher.editor = "org.example.Editor";
    EXPECT_TRUE(b.run->start(engine::Strategy::accessibility));
    b.runToEnd();
    EXPECT_EQ(b.inserts, 121);
}
