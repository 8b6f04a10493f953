// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bench/LatencyReport.h"
#include "core/Clock.h"
#include "core/FlightLog.h"
#include "core/LifetimeGuard.h"
#include "core/Scheduler.h"
#include "core/StoreLayout.h"
#include "engine/ExpansionRouter.h"
#include "platform/ActiveApp.h"
#include "platform/TextEditorLauncher.h"

namespace typlark::app {

// One latency bench at a time: opens an empty scratch file in the desktop's
// text editor, inserts filler text with each engine at seven lengths, times
// every insertion, takes each back, and writes bench-latency.json. Before
// every insertion and every undo it checks that the scratch document is
// still in front; if not, or when stopped, it ends without typing anything
// more. GUI thread only; waits go through the scheduler.
class LatencyBenchRun {
public:
    struct Dependencies {
        // A router holding only that engine.
        std::function<std::unique_ptr<engine::ExpansionRouter>(engine::Strategy)> routerFor;
        platform::TextEditorLauncher* launcher = nullptr;
        platform::ActiveApp* activeApp = nullptr;
        core::Scheduler* scheduler = nullptr;
        const core::Clock* clock = nullptr;
        std::function<void(core::FlightKind, const std::string&, const core::FlightDetails&)> record;
        // Each progress line, in order.
        std::function<void(const std::string&)> progress;
        // At the end of every run that started: the report, or none.
        std::function<void(const std::optional<std::filesystem::path>&)> finished;
        core::StoreLayout layout{std::filesystem::path()};
        // Where the scratch file goes (a per-user folder).
        std::filesystem::path scratchFolder;
        std::string machine = "?";
        std::string systemVersion;
        std::string appVersion;
        // After opening the editor; then up to `frontWait` more for its
        // window to come to the front.
        std::chrono::milliseconds settle{1200};
        std::chrono::milliseconds frontWait{5000};
        std::chrono::milliseconds pause{120};
    };

    static constexpr std::string_view scratchName = "typlark-bench.txt";

    explicit LatencyBenchRun(Dependencies dependencies);
    ~LatencyBenchRun();

    bool running() const { return m_run != nullptr; }
    // Starts a run of one engine, or of all three; false (and nothing
    // happens) while a run is going.
    bool start(std::optional<engine::Strategy> only);
    // Ends the run before its next insertion.
    void stop();

    // $XDG_RUNTIME_DIR/typlark, else a private folder made with mkdtemp;
    // none when neither can be had.
    static std::optional<std::filesystem::path> privateScratchFolder();

private:
    struct Run;
    void waitForFront(core::Date deadline);
    void nextTrial();
    void trialDone(const engine::ExpansionResult& result, std::uint64_t t0);
    void afterTrial();
    bool scratchInFront() const;
    void end(const std::string& line, core::FlightKind kind, const std::string& event);
    void finish();

    Dependencies m_deps;
    std::unique_ptr<Run> m_run;
    core::LifetimeGuard m_guard;
};

} // namespace typlark::app
