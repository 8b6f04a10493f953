// SPDX-License-Identifier: GPL-3.0-or-later
// The latency bench behind the open requests "bench" and "bench:<engine>":
// one run at a time, followed in a small window that never takes focus.
#include "app/AppController.h"

#include <unistd.h>

#include "app/DesktopExpansion.h"
#include "app/bench/BenchProgressWindow.h"
#include "app/bench/LatencyBenchRun.h"
#include "core/OperatingSystem.h"
#include "core/SnippetStore.h"
#include "platform/linux/GioTextEditorLauncher.h"

namespace typlark::app {

namespace {

// Gives the machine name for the bench report, or "?" when the call fails or returns an empty
// name.
std::string hostName()
{
    char name[256] = {};
    // Passing one byte less than the buffer keeps the last byte at zero from the initialiser, so
    // the buffer stays terminated even when the name is cut short.
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return "?";
    }
    return name;
}

} // namespace

void AppController::runLatencyBench(const std::optional<std::string>& strategy)
{
    // The bench drives the expansion routers, so without a keyboard listener it reports itself
    // unavailable and does nothing.
    if (!m_expansion) {
        notAvailable("open: latency bench (no keyboard listener in this run)");
        return;
    }
    if (m_bench && m_bench->running()) {
        return; // a second request during a run leaves no trace
    }
    // The dependencies and the editor launcher are built only on the first request; later requests
    // reuse the same run object.
    if (!m_bench) {
        m_editorLauncher = std::make_unique<platform::GioTextEditorLauncher>();
        LatencyBenchRun::Dependencies d;
        // The router for each strategy is looked up on m_expansion at the moment the run asks for
        // it.
        d.routerFor = [this](engine::Strategy s) { return m_expansion->routerFor(s); };
        d.launcher = m_editorLauncher.get();
        d.activeApp = &m_expansion->activeApp();
        d.scheduler = m_scheduler;
        d.clock = m_clock;
        d.record = [this](core::FlightKind kind, const std::string& message, const core::FlightDetails& fields) {
            record(kind, message, fields);
        };
        // Each progress line goes to the flight record with a "bench: " prefix, and also to the
        // progress window while one exists.
        d.progress = [this](const std::string& line) {
            record(core::FlightKind::expansion, "bench: " + line);
            if (m_benchWindow) {
                m_benchWindow->setLine(QString::fromStdString(line));
            }
        };
        // The finished callback ignores the result path and only marks the window as finished.
        d.finished = [this](const std::optional<std::filesystem::path>&) {
            if (m_benchWindow) {
                m_benchWindow->setFinished();
            }
        };
        d.layout = m_store->layout();
        // When no private scratch folder can be had, an empty path is passed on.
        d.scratchFolder = LatencyBenchRun::privateScratchFolder().value_or(std::filesystem::path());
        d.machine = hostName();
        d.systemVersion = core::operatingSystemDescription();
        // For example, version "1.2" and build "45" give "1.2 (45)".
        d.appVersion = version() + " (" + build() + ")";
        m_bench = std::make_unique<LatencyBenchRun>(std::move(d));
    }
    // A word that names no engine runs all three.
    const std::optional<engine::Strategy> only = strategy ? engine::strategyFromRaw(*strategy) : std::nullopt;
    // Each request makes a new window, which replaces and destroys the previous one; its stop
    // button stops the current run.
    m_benchWindow = std::make_unique<BenchProgressWindow>([this] {
        if (m_bench) {
            m_bench->stop();
        }
    });
    m_benchWindow->show();
    // The window is shown before the run starts, so the first progress line has a window to land
    // in.
    m_bench->start(only);
}

} // namespace typlark::app
