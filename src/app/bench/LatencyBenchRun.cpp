// SPDX-License-Identifier: GPL-3.0-or-later
#include "LatencyBenchRun.h"

#include <cstdlib>
#include <fstream>
#include <numeric>

#include <sys/stat.h>
#include <unistd.h>

namespace typlark::app {

namespace {

// This is the interval between checks of whether the scratch document has come to the front.
constexpr std::chrono::milliseconds kPoll{100};

// This is the trial count for one strategy: the sum of trials over all plan rows.
int plannedTrials()
{
    return std::accumulate(LatencyBench::plan.begin(), LatencyBench::plan.end(), 0,
                           [](int sum, const LatencyBench::PlanRow& row) { return sum + row.trials; });
}

} // namespace

// A Run exists only from start() until finish() or end(); while it exists, start() refuses a
// second run.
struct LatencyBenchRun::Run {
    core::Date startedAt{};
    std::string target;
    std::vector<engine::Strategy> strategies;
    // strategy and row index run.strategies and LatencyBench::plan; trial 0 means the current row
    // has not begun.
    std::size_t strategy = 0;
    std::size_t row = 0;
    int trial = 0; // 1-based once under way
    int total = 0;
    int done = 0;
    std::string text; // the row's filler
    std::unique_ptr<engine::ExpansionRouter> router;
    std::vector<LatencyBench::Sample> samples;
    std::vector<std::string> notes;
    bool stopRequested = false;
    bool busy = false; // an insertion or undo is out
};

LatencyBenchRun::LatencyBenchRun(Dependencies dependencies)
    : m_deps(std::move(dependencies))
{
}

LatencyBenchRun::~LatencyBenchRun()
{
    // After revoke, every scheduled step and expansion callback that checks alive does nothing, so
    // none of them touches a destroyed run.
    m_guard.revoke();
}

std::optional<std::filesystem::path> LatencyBenchRun::privateScratchFolder()
{
    // $XDG_RUNTIME_DIR/typlark is used only for an absolute runtime path and a real directory
    // (lstat does not follow links) owned by this user with no group or other permission bits.
    // mkdir's result is ignored, since an existing folder passes the same checks.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') {
        const std::filesystem::path folder = std::filesystem::path(runtime) / "typlark";
        ::mkdir(folder.c_str(), 0700);
        struct stat st { };
        if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()
            && (st.st_mode & 077) == 0) {
            return folder;
        }
    }
    // The fallback is a fresh folder from mkdtemp, which fills in the XXXXXX and creates it with
    // owner-only access.
    std::string pattern = (std::filesystem::temp_directory_path() / "typlark-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return std::nullopt;
    }
    return std::filesystem::path(pattern);
}

bool LatencyBenchRun::start(std::optional<engine::Strategy> only)
{
    if (m_run) {
        return false;
    }
    m_run = std::make_unique<Run>();
    Run& run = *m_run;
    run.startedAt = m_deps.clock->now();
    m_deps.record(core::FlightKind::expansion, "latency bench started", {});
    for (const auto s : engine::allStrategies) {
        if (!only || *only == s) {
            run.strategies.push_back(s);
        }
    }
    // The total counts every strategy in allStrategies, even when only one is run. With plan rows
    // of 10 and 10 trials and three strategies, for example, it is 60.
    run.total = plannedTrials() * static_cast<int>(engine::allStrategies.size());

    // Every run starts from an empty file.
    const std::filesystem::path file = m_deps.scratchFolder / scratchName;
    std::optional<std::string> target;
    // With no scratch folder the target stays empty and the run ends at once. start() still
    // returns true, because the request was taken and finished reports the outcome.
    if (!m_deps.scratchFolder.empty()) {
        std::ofstream(file, std::ios::binary | std::ios::trunc).flush();
        target = m_deps.launcher->open(file);
    }
    if (!target) {
        end("Could not open a text editor document to measure in.", core::FlightKind::error,
            "latency bench could not open a text editor");
        return true;
    }
    run.target = *target;
    // The first front check comes after settle; later checks come every kPoll until settle +
    // frontWait from now has passed.
    const core::Date deadline = m_deps.clock->now() + m_deps.settle + m_deps.frontWait;
    const auto alive = m_guard.token();
    m_deps.scheduler->schedule(m_deps.settle, [this, alive, deadline] {
        if (alive.alive()) {
            waitForFront(deadline);
        }
    });
    return true;
}

void LatencyBenchRun::stop()
{
    if (m_run) {
        m_run->stopRequested = true;
    }
}

bool LatencyBenchRun::scratchInFront() const
{
    const auto front = m_deps.activeApp->frontmost();
    // The frontmost app must be the one the launcher reported for the scratch file.
    if (!front || front->id != m_run->target) {
        return false;
    }
    // An editor with several windows: the scratch document's title names it.
    const std::string stem = std::filesystem::path(scratchName).stem().string();
    // An empty title is accepted, since there is nothing to tell the windows apart.
    return front->title.empty() || front->title.find(stem) != std::string::npos;
}

void LatencyBenchRun::waitForFront(core::Date deadline)
{
    if (m_run->stopRequested) {
        end("Stopped.", core::FlightKind::expansion, "latency bench stopped");
        return;
    }
    if (scratchInFront()) {
        nextTrial();
        return;
    }
    if (m_deps.clock->now() >= deadline) {
        end("Could not open a text editor document to measure in.", core::FlightKind::error,
            "latency bench could not open a text editor");
        return;
    }
    const auto alive = m_guard.token();
    m_deps.scheduler->schedule(kPoll, [this, alive, deadline] {
        if (alive.alive()) {
            waitForFront(deadline);
        }
    });
}

void LatencyBenchRun::nextTrial()
{
    Run& run = *m_run;
    // Move on to the next trial, row or engine.
    for (;;) {
        if (run.strategy >= run.strategies.size()) {
            finish();
            return;
        }
        const engine::Strategy strategy = run.strategies[run.strategy];
        if (!run.router) {
            run.router = m_deps.routerFor(strategy);
        }
        if (run.row >= LatencyBench::plan.size()) {
            run.router.reset();
            ++run.strategy;
            run.row = 0;
            continue;
        }
        const auto& row = LatencyBench::plan[run.row];
        if (run.trial == 0) {
            if (strategy == engine::Strategy::keyEvents && row.length > 1000) {
                run.notes.push_back("KeyEvents was not measured at " + std::to_string(row.length)
                                    + " characters: it posts one event per character, and the shape is already "
                                      "clear by 1,000.");
                run.done += row.trials;
                ++run.row;
                continue;
            }
            run.text = LatencyBench::filler(row.length);
        }
        if (run.trial >= row.trials) {
            run.trial = 0;
            ++run.row;
            continue;
        }
        break;
    }
    // Stop and focus are checked before every trial, so a stop during a trial takes effect here
    // and text is typed only into the scratch document.
    if (run.stopRequested) {
        end("Stopped.", core::FlightKind::expansion, "latency bench stopped");
        return;
    }
    if (!scratchInFront()) {
        end("Stopped: the scratch document is no longer in front, so nothing more was typed.", core::FlightKind::error,
            "latency bench stopped: the scratch document lost focus");
        return;
    }
    // The trial number becomes 1-based here, so the progress line reads, for example, "… 100
    // characters, trial 3 of 10 (12 of 60 done)".
    ++run.trial;
    const engine::Strategy strategy = run.strategies[run.strategy];
    const auto& row = LatencyBench::plan[run.row];
    m_deps.progress(std::string(engine::toRaw(strategy)) + ", " + std::to_string(row.length) + " characters, trial "
                    + std::to_string(run.trial) + " of " + std::to_string(row.trials) + " (" + std::to_string(run.done)
                    + " of " + std::to_string(run.total) + " done)");
    engine::ExpansionRequest request;
    request.text = run.text;
    request.targetAppID = run.target;
    engine::InjectionPolicy policy;
    // The same fixed policy is used for every strategy, so the measurements can be compared.
    policy.pasteboardThreshold = 400;
    policy.keyEventsFirst = engine::InjectionPolicy::defaultKeyEventsFirst();
    // The time starts just before expand, so ms covers the whole insertion up to its callback.
    const std::uint64_t t0 = engine::EngineClock::now(*m_deps.clock);
    run.busy = true;
    const auto alive = m_guard.token();
    run.router->expand(request, policy, [this, alive, t0](engine::ExpansionResult result) {
        if (alive.alive()) {
            trialDone(result, t0);
        }
    });
}

void LatencyBenchRun::trialDone(const engine::ExpansionResult& result, std::uint64_t t0)
{
    Run& run = *m_run;
    const double ms = engine::EngineClock::millis(*m_deps.clock, t0);
    const auto& row = LatencyBench::plan[run.row];
    // Every trial is recorded, failed ones included, with the outcome's word and reason.
    run.samples.push_back({std::string(engine::toRaw(run.strategies[run.strategy])), row.length, ms,
                           std::string(result.outcome.word()), result.outcome.reason()});
    // The undo puts the scratch document back for the next trial; it happens after the time is
    // taken, so it is not measured.
    if (result.undo) {
        // Taking the text back types too: only into the scratch document.
        if (!scratchInFront()) {
            run.busy = false;
            end("Stopped: the scratch document is no longer in front, so nothing more was typed.",
                core::FlightKind::error, "latency bench stopped: the scratch document lost focus");
            return;
        }
        const auto alive = m_guard.token();
        run.router->undo(*result.undo, [this, alive](const engine::ExpansionOutcome&) {
            if (alive.alive()) {
                afterTrial();
            }
        });
        return;
    }
    afterTrial();
}

void LatencyBenchRun::afterTrial()
{
    m_run->busy = false;
    const auto alive = m_guard.token();
    // The pause gives the editor a rest between trials; done counts the trial only when the pause
    // ends.
    m_deps.scheduler->schedule(m_deps.pause, [this, alive] {
        // The step does nothing if the object is gone or no run is under way any more.
        if (!alive.alive() || !m_run) {
            return;
        }
        ++m_run->done;
        nextTrial();
    });
}

void LatencyBenchRun::finish()
{
    Run& run = *m_run;
    LatencyBench::Report report;
    report.startedAt = run.startedAt;
    report.finishedAt = m_deps.clock->now();
    report.target = run.target;
    report.machine = m_deps.machine.empty() ? "?" : m_deps.machine;
    report.systemVersion = m_deps.systemVersion;
    report.appVersion = m_deps.appVersion;
    report.cells = LatencyBench::summarize(run.samples);
    report.pasteboardCrossover = LatencyBench::crossover(report.cells);
    report.notes = run.notes;
    const auto file = LatencyBench::write(report, m_deps.layout);
    // n counts only the samples actually taken; skipped KeyEvents rows are not among them.
    const auto n = static_cast<std::int64_t>(run.samples.size());
    const std::string crossover = report.pasteboardCrossover ? std::to_string(*report.pasteboardCrossover)
                                                             : std::string("none");
    m_deps.record(core::FlightKind::expansion,
                  "latency bench finished: " + std::to_string(n) + " trials, crossover " + crossover,
                  {{"trials", n}, {"crossover", report.pasteboardCrossover.value_or(0)}});
    m_deps.progress("Done. " + std::to_string(n) + " trials written to "
                    + (file ? file->filename().string() : std::string("nothing")) + ".");
    // The run is cleared before finished is called, so the callback may start a new run.
    m_run.reset();
    if (m_deps.finished) {
        m_deps.finished(file);
    }
}

void LatencyBenchRun::end(const std::string& line, core::FlightKind kind, const std::string& event)
{
    m_deps.progress(line);
    m_deps.record(kind, event, {});
    m_run.reset();
    if (m_deps.finished) {
        // An ended run has no report, so finished receives nullopt.
        m_deps.finished(std::nullopt);
    }
}

} // namespace typlark::app
