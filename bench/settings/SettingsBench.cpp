// SPDX-License-Identifier: GPL-3.0-or-later
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>

#include <memory>

#include "TempDir.h"
#include "app/expansion/ExpansionController.h"
#include "app/settings/ExpansionPane.h"
#include "app/settings/SavedToast.h"
#include "app/settings/SettingsRoot.h"
#include "app/settings/SettingsWindow.h"
#include "app/settings/StandardPages.h"
#include "core/FlightRecorder.h"
#include "core/ManualScheduler.h"
#include "core/SnippetStore.h"
#include "engine/ExpansionRouter.h"
#include "platform/fake/FakeActiveApp.h"
#include "platform/fake/FakeKeyInjector.h"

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
    test::TempDir dir;
    core::ManualClock clock;
    core::ManualScheduler scheduler{clock};
    core::StoreLayout layout{dir.path()};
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

// One character typed into the Expansion page's prefix field over a library
// of 10,000 snippets: the setting stored, the toast, and the expansion
// matcher rebuilt as the application does it (target: under 20 ms).
static void BM_PrefixKeystroke(benchmark::State& state)
{
    application();
    Library library;
    for (int g = 0; g < 50; ++g) {
        core::SnippetGroup group;
        group.id = core::Uuid::random();
        group.name = "Group " + std::to_string(g);
        for (int i = 0; i < 200; ++i) {
            core::Snippet s;
            s.id = core::Uuid::random();
            s.abbreviation = "ab" + std::to_string(g) + "x" + std::to_string(i);
            s.content = "Text number " + std::to_string(i);
            group.snippets.push_back(std::move(s));
        }
        library.store.add(std::move(group));
    }
    platform::FakeActiveApp activeApp;
    platform::FakeKeyInjector keys;
    app::ExpansionController expansion(
        app::ExpansionController::Dependencies{
            library.store, library.recorder, library.clock, library.scheduler, activeApp, nullptr, keys, nullptr,
            std::make_unique<engine::ExpansionRouter>(engine::ExpansionRouter::Engines{}, library.clock)},
        {});
    expansion.rebuildMatcher();
    library.services.rebuildMatcher = [&expansion] { expansion.rebuildMatcher(); };
    app::SavedToast toast(library.scheduler);
    app::ExpansionPane pane(library.services, toast);
    QLineEdit* field = nullptr;
    for (auto* edit : pane.findChildren<QLineEdit*>()) {
        if (edit->accessibleName() == QStringLiteral("Abbreviation prefix")) {
            field = edit;
        }
    }
    if (!field) {
        state.SkipWithError("no prefix field");
        return;
    }
    bool typed = false;
    for (auto _ : state) {
        // A slash typed after the prefix, then taken back.
        if (typed) {
            field->backspace();
        } else {
            field->end(false);
            field->insert(QStringLiteral("/"));
        }
        typed = !typed;
    }
    if (library.store.settings().globalPrefix.empty()) {
        state.SkipWithError("the prefix was not stored");
    }
}
BENCHMARK(BM_PrefixKeystroke)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
