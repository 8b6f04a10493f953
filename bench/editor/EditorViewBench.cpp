// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's views offscreen, on a developer machine. Targets: opening
// the editor on 20,000 snippets to its first painted frame under 300 ms,
// also the first open in a process that has shown nothing yet;
// painting a screenful of rows while scrolling under 8 ms; a keystroke in
// the content editor of a 100 KB snippet, colouring and spell checking of
// the changed line under 3 ms; the preview of a 10 KB snippet under 5 ms;
// a keystroke in the Filter field with 20,000 snippets, list repainted,
// under 16 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QProcess>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "EditorBenchLibrary.h"
#include "app/editor/EditorPane.h"
#include "app/editor/EditorView.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/FilterField.h"
#include "app/editor/SnippetListColumn.h"
#include "app/editor/SnippetListView.h"
#include "app/editor/SnippetTextView.h"
#include "app/editor/SpellChecker.h"
#include "app/windows/MainMenu.h"

using namespace typlark;

namespace {

// 20,000 snippets in 200 groups, and a group holding a 100 KB and a 10 KB
// snippet of ordinary lines.
struct ViewLibrary : bench::BenchLibrary {
    core::Uuid big;
    core::Uuid tenKB;

    ViewLibrary()
        : BenchLibrary("typlark-editor-view-bench")
    {
        std::mt19937 rng(7);
        addGroups(200, 100, rng);
        core::SnippetGroup group;
        group.id = core::Uuid::random();
        group.name = "Long ones";
        group.order = 0;
        for (const std::size_t size : {std::size_t{100'000}, std::size_t{10'000}}) {
            core::Snippet snippet;
            snippet.id = core::Uuid::random();
            snippet.label = "Long " + std::to_string(size);
            snippet.abbreviation = "long" + std::to_string(size);
            // Lines of a paragraph's length, a token now and then.
            std::string content;
            while (content.size() < size) {
                content += bench::text(rng, 60 + rng() % 60);
                content += rng() % 4 == 0 ? " {date} teh\n" : "\n";
            }
            snippet.content = content;
            group.snippets.push_back(snippet);
        }
        big = group.snippets[0].id;
        tenKB = group.snippets[1].id;
        store->add(std::move(group));
        attachModel(false);
    }

    // The editor window as the application opens it, with a main menu bar.
    app::EditorWindowController::Dependencies windowDependencies()
    {
        app::EditorWindowController::Dependencies deps{
            app::EditorModel::Dependencies{*store, *recorder, scheduler, clock, *link}, nullptr, nullptr, {}};
        deps.makeMainMenu = [](QWidget* window) {
            app::MainMenuActions actions;
            actions.expansionEnabled = [] { return true; };
            return app::MainMenu::build(actions, window);
        };
        return deps;
    }
};

ViewLibrary& library()
{
    static ViewLibrary shared;
    return shared;
}

// The window opened the way the application opens it: its controller made
// on the first request, then shown with no snippet asked for.
struct OpenView {
    std::unique_ptr<app::EditorWindowController> controller;
    app::EditorModel* model;
    app::EditorView* view;

    explicit OpenView(ViewLibrary& library)
        : controller(std::make_unique<app::EditorWindowController>(library.windowDependencies()))
        , model(&controller->model())
        , view(&controller->view())
    {
        controller->show(std::nullopt);
        QApplication::processEvents();
    }
    ~OpenView()
    {
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QPixmap frame() const { return controller->window().grab(); }
    void showSnippet(const core::Uuid& id)
    {
        model->setGroupID(library().store->groupContaining(id)->id);
        model->setSnippetID(id);
        model->setSelection({id});
        // The dictionary is read in the background and handed over through
        // the scheduler, which only runs when asked: the text benchmarks
        // measure with it.
        if (!QTest::qWaitFor(
                [this] {
                    library().scheduler.runPending();
                    return view->spellingLoaded();
                },
                30'000)) {
            std::abort();
        }
        QApplication::processEvents();
    }
    QWidget* listViewport() const { return view->list()->view()->viewport(); }
};

// From nothing to the first painted frame: the model's list, the views, the
// rows on screen.
void BM_OpenEditorToFirstPaint(benchmark::State& state)
{
    auto& shared = library();
    for (auto _ : state) {
        auto open = std::make_unique<OpenView>(shared);
        QPixmap frame = open->frame();
        benchmark::DoNotOptimize(frame);
        state.PauseTiming();
        open.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenEditorToFirstPaint)->Unit(benchmark::kMillisecond);

double cpuMilliseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The first open in a fresh process (--cold-open): the library is built
// untimed, then one open to the first painted frame pays for everything Qt
// and the editor set up once per process. Prints "<wall ms> <CPU ms>".
int coldOpen()
{
    auto& shared = library();
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = cpuMilliseconds();
    OpenView open(shared);
    QPixmap frame = open.frame();
    benchmark::DoNotOptimize(frame);
    const double cpu = cpuMilliseconds() - cpuStart;
    const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - wallStart;
    std::printf("%.3f %.3f\n", wall.count(), cpu);
    return 0;
}

// Each sample starts this program again with --cold-open; the time is the
// child's own measure of its open (CPU in the counter). The process start
// and the library build are not counted; the CPU is the GUI thread's.
void BM_OpenEditorToFirstPaintInANewProcess(benchmark::State& state)
{
    double cpu = 0;
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--cold-open")});
        if (!child.waitForFinished(300'000) || child.exitCode() != 0) {
            state.SkipWithError("the --cold-open run failed");
            break;
        }
        const auto fields = QString::fromLatin1(child.readAllStandardOutput()).split(QLatin1Char(' '));
        if (fields.size() != 2) {
            state.SkipWithError("the --cold-open run printed no times");
            break;
        }
        state.SetIterationTime(fields[0].toDouble() / 1e3);
        cpu += fields[1].toDouble();
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OpenEditorToFirstPaintInANewProcess)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// All Snippets scrolled a page at a time: a screenful of rows painted.
void BM_ScrollAScreenfulOfRows(benchmark::State& state)
{
    OpenView open(library());
    open.model->setGroupID(std::nullopt);
    QApplication::processEvents();
    QScrollBar* bar = open.view->list()->view()->verticalScrollBar();
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        QPixmap rows = open.listViewport()->grab();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(open.view->list()->view()->model()->rowCount());
}
BENCHMARK(BM_ScrollAScreenfulOfRows)->Unit(benchmark::kMillisecond);

// Colouring and spell checking of the line a keystroke changed, in the
// content editor of the 100 KB snippet.
void BM_ContentKeystrokeChangedLine(benchmark::State& state)
{
    OpenView open(library());
    open.showSnippet(library().big);
    app::SnippetTextView* text = open.view->pane()->textView();
    QTextBlock block = text->document()->findBlock(text->document()->characterCount() / 2);
    for (auto _ : state) {
        text->highlighter().rehighlightBlock(block);
    }
    state.counters["blocks"] = text->document()->blockCount();
}
BENCHMARK(BM_ContentKeystrokeChangedLine)->Unit(benchmark::kMicrosecond);

// The whole keystroke in the middle of the 100 KB snippet: the text, its
// colouring and spelling, the draft and the pane with its preview.
void BM_ContentKeystroke100KB(benchmark::State& state)
{
    OpenView open(library());
    open.showSnippet(library().big);
    app::SnippetTextView* text = open.view->pane()->textView();
    text->setFocus();
    QTextCursor middle(text->document()->findBlock(text->document()->characterCount() / 2));
    text->setTextCursor(middle);
    int i = 0;
    for (auto _ : state) {
        QTest::keyClick(text, (i++ % 2) ? Qt::Key_Backspace : Qt::Key_X);
    }
}
BENCHMARK(BM_ContentKeystroke100KB)->Unit(benchmark::kMillisecond);

// A keystroke in the content editor of the 10 KB snippet up to its new
// preview.
void BM_ContentKeystrokePreview10KB(benchmark::State& state)
{
    OpenView open(library());
    open.showSnippet(library().tenKB);
    app::SnippetTextView* text = open.view->pane()->textView();
    text->setFocus();
    text->moveCursor(QTextCursor::End);
    int i = 0;
    for (auto _ : state) {
        QTest::keyClick(text, (i++ % 2) ? Qt::Key_Backspace : Qt::Key_X);
        benchmark::DoNotOptimize(open.view->pane()->previewText());
    }
}
BENCHMARK(BM_ContentKeystrokePreview10KB)->Unit(benchmark::kMillisecond);

// A keystroke in the Filter field over All Snippets, up to the repainted
// list: typing on, a first letter, and deleting one.
void BM_FilterKeystrokeRepaint(benchmark::State& state)
{
    OpenView open(library());
    open.model->setGroupID(std::nullopt);
    QLineEdit* filter = open.view->filter()->edit();
    filter->setFocus();
    const char* const texts[] = {"repo", "repor", "", "r", "report", "repor"};
    filter->setText(QString::fromLatin1(texts[0]));
    QApplication::processEvents();
    int i = 1;
    for (auto _ : state) {
        filter->setText(QString::fromLatin1(texts[i++ % std::size(texts)]));
        QPixmap rows = open.listViewport()->grab();
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_FilterKeystrokeRepaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "--cold-open") == 0) {
        return coldOpen();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
