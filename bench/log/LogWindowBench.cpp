// SPDX-License-Identifier: GPL-3.0-or-later
// The Expansion Log window over a full flight log (four files of 10,000,000
// bytes over the last 30 days), offscreen: from the click that opens it to
// the first paint of its rows (target: under 300 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <memory>

#include <sys/resource.h>

#include "FullLog.h"
#include "app/log/ExpansionLogWindow.h"
#include "app/log/LogListView.h"

using namespace typlark;
using bench::fullLog;

namespace {

// Notes the first paint of the rows, or of the empty state when the range
// holds none.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(app::ExpansionLogWindow& window)
        : m_window(window)
    {
    }
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            painted = painted || widget == m_window.list()->viewport()
                || (!m_window.emptyTitle().isEmpty() && m_window.isAncestorOf(widget));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    app::ExpansionLogWindow& m_window;
};

std::unique_ptr<app::ExpansionLogWindow> makeWindow()
{
    app::ExpansionLogWindow::Dependencies d;
    d.records = fullLog().records();
    d.settings = [] { return core::Settings{}; }; // keeps 30 days
    d.appName = [](const std::string& id) { return id == "org.gnome.TextEditor" ? std::string("Text Editor") : id; };
    return std::make_unique<app::ExpansionLogWindow>(std::move(d));
}

// Shows the window and runs the event loop until its rows have been
// painted once (the paint itself included).
void showUntilPainted(app::ExpansionLogWindow& window)
{
    PaintWatch watch(window);
    qApp->installEventFilter(&watch);
    window.show();
    while (!watch.painted) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    qApp->removeEventFilter(&watch);
}

// Minor page faults of the process so far: on a virtual machine a fresh
// page can cost tens of microseconds, so the memory a load touches first
// shows in its time.
long pageFaults()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

} // namespace

// The first click: the window is made, shown on Today (its first range),
// and read from the log (the full log's newest record is some hours old,
// so Today may show its empty state).
static void BM_LogWindowFirstOpenToFirstPaint(benchmark::State& state)
{
    fullLog();
    std::size_t entries = 0;
    for (auto _ : state) {
        auto window = makeWindow();
        showUntilPainted(*window);
        entries = window->model().size();
        state.PauseTiming();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_LogWindowFirstOpenToFirstPaint)->Unit(benchmark::kMillisecond);

// A later click on a window left on a range (1, 7 or 30 days): it was
// closed (hidden) and shows again, reading the log afresh.
static void BM_LogWindowReopenToFirstPaint(benchmark::State& state)
{
    fullLog();
    auto window = makeWindow();
    window->setRange(static_cast<int>(state.range(0)));
    showUntilPainted(*window);
    window->hide();
    for (auto _ : state) {
        showUntilPainted(*window);
        state.PauseTiming();
        window->hide();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["entries"] = static_cast<double>(window->model().size());
    state.counters["lines"] = static_cast<double>(fullLog().lines());
}
BENCHMARK(BM_LogWindowReopenToFirstPaint)->Arg(1)->Arg(7)->Arg(30)->Unit(benchmark::kMillisecond);

// A click on "30 Days" in a window just opened on Today: the month is read
// into a window that has not held it before.
static void BM_LogWindowThirtyDaysClickToFirstPaint(benchmark::State& state)
{
    fullLog();
    std::size_t entries = 0;
    long faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = makeWindow();
        showUntilPainted(*window);
        PaintWatch watch(*window);
        qApp->installEventFilter(&watch);
        const long faultsBefore = pageFaults();
        state.ResumeTiming();
        window->setRange(30);
        while (!watch.painted) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        state.PauseTiming();
        faults += pageFaults() - faultsBefore;
        qApp->removeEventFilter(&watch);
        entries = window->model().size();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["entries"] = static_cast<double>(entries);
    state.counters["faults"] = benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LogWindowThirtyDaysClickToFirstPaint)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
