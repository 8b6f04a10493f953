// SPDX-License-Identifier: GPL-3.0-or-later
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

#include "app/settings/SettingsRoot.h"
#include "app/settings/SettingsWindow.h"
#include "app/settings/StandardPages.h"
#include "core/FlightRecorder.h"
#include "core/ManualScheduler.h"
#include "core/SnippetStore.h"

using namespace typlark;

namespace {

// The application lives in main(): a static one would be torn down after
// Qt's own clean-up has run, and crash on the way out.
QApplication& application()
{
    return *static_cast<QApplication*>(QCoreApplication::instance());
}

// A library of its own and no desktop services: what the window costs by itself.
struct Library {
    QTemporaryDir dir;
    core::ManualClock clock;
    core::ManualScheduler scheduler{clock};
    core::StoreLayout layout{dir.path().toStdString()};
    core::SnippetStore store{layout, std::chrono::milliseconds(500), scheduler, clock};
    core::FlightRecorder recorder{layout, 1'000'000, 2};
    app::SettingsServices services;
    Library()
    {
        (void)store.load();
        services.store = &store;
        services.recorder = &recorder;
        services.scheduler = &scheduler;
        services.clock = &clock;
        // The rail's version line; WORKAROUND: GCC 12 warns (-Wrestrict) on
        // assigning a literal to these members inlined here.
        services.version = std::string(3, '1');
        services.build = std::string(1, '1');
    }
};

} // namespace

// From nothing to the first painted frame of the window on General
// (target: under 300 ms).
static void BM_SettingsFirstPaint(benchmark::State& state)
{
    application();
    Library library;
    for (auto _ : state) {
        auto window = std::make_unique<app::SettingsWindow>(library.services, app::standardPages(), nullptr);
        window->show(std::nullopt, false, std::nullopt);
        QPixmap frame = window->grab();
        benchmark::DoNotOptimize(frame);
        state.PauseTiming();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SettingsFirstPaint)->Unit(benchmark::kMillisecond);

// Choosing another page in the rail until it is painted (target: under 50 ms).
static void BM_SettingsSwitchTab(benchmark::State& state)
{
    application();
    Library library;
    app::SettingsWindow window(library.services, app::standardPages(), nullptr);
    window.show(std::nullopt, false, std::nullopt);
    (void)window.grab();
    const app::SettingsTab tabs[] = {app::SettingsTab::suggestions, app::SettingsTab::general};
    int i = 0;
    for (auto _ : state) {
        window.state().setTab(tabs[i++ % 2]);
        QPixmap frame = window.grab();
        benchmark::DoNotOptimize(frame);
        state.PauseTiming();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SettingsSwitchTab)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
