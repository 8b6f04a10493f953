// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowDrag.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QRect>

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "EventLoopWait.h"

namespace typlark::test {

namespace {

// What of the mouse reached the window's widgets, as Qt delivered it.
class MouseSeen : public QObject {
public:
    explicit MouseSeen(QWidget& window)
        : m_window(window)
    {
        qApp->installEventFilter(this);
    }
    ~MouseSeen() override { qApp->removeEventFilter(this); }
    MouseSeen(const MouseSeen&) = delete;
    MouseSeen& operator=(const MouseSeen&) = delete;

    bool pressed = false;
    QPoint lastMove;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == &m_window) {
            if (event->type() == QEvent::MouseButtonPress) {
                pressed = true;
            } else if (event->type() == QEvent::MouseMove) {
                lastMove = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            }
        }
        return false;
    }

private:
    QWidget& m_window;
};

// Runs xdotool to its end while Qt keeps reading its events.
bool xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    const bool ended = waitUntil(runningEvents, [&] { return process.state() == QProcess::NotRunning; });
    if (!ended || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << "xdotool " << arguments.join(QLatin1Char(' ')).toStdString() << " failed";
        return false;
    }
    return true;
}

bool moveTo(QPoint where)
{
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(where.x()),
                    QString::number(where.y())});
}

// Where X has the window's inside and how large, as xwininfo reads it
// (xdotool adds a frame's offset twice).
std::optional<QRect> placeOnScreen(const QWidget& window)
{
    QProcess process;
    process.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window.winId())});
    if (!process.waitForFinished(10000) || process.exitCode() != 0) {
        return std::nullopt;
    }
    std::map<QByteArray, int> fields;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const auto colon = line.indexOf(':');
        if (colon > 0) {
            fields[line.left(colon).trimmed()] = line.mid(colon + 1).trimmed().toInt();
        }
    }
    for (const char* name : {"Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"}) {
        if (fields.count(name) == 0) {
            return std::nullopt;
        }
    }
    return QRect(fields["Absolute upper-left X"], fields["Absolute upper-left Y"], fields["Width"], fields["Height"]);
}

std::string text(QPoint p)
{
    return std::to_string(p.x()) + "," + std::to_string(p.y());
}

} // namespace

bool followsADragAt(QWidget& window, QPoint at, QPoint by)
{
    using namespace std::chrono_literals;
    // The window manager places and focuses a new window; until then the
    // mouse may land elsewhere.
    window.raise();
    window.activateWindow();
    if (!waitUntil(runningEvents, [&] { return window.isActiveWindow(); })) {
        ADD_FAILURE() << "the window never became the active one";
        return false;
    }
    // Where X has it: the window manager places a window after it is shown
    // and applies the size Qt asked for in its own time.
    std::optional<QRect> placed;
    if (!waitUntil(runningEvents, [&] {
            placed = placeOnScreen(window);
            return placed && placed->size() == window.size();
        })) {
        ADD_FAILURE() << "the window is " << text(placed.value_or(QRect()).bottomRight()) << " large on screen, not "
                      << window.width() << "x" << window.height();
        return false;
    }
    const std::optional<QPoint> start = placed->topLeft();
    const QPoint pressAt = *start + at;
    MouseSeen seen(window);
    if (!moveTo(pressAt) || !xdotool({QStringLiteral("mousedown"), QStringLiteral("1")})) {
        return false;
    }
    bool ok = waitUntil(runningEvents, [&] { return seen.pressed; });
    if (!ok) {
        ADD_FAILURE() << "the press at " << text(pressAt) << " never reached the window, now at "
                      << text(placeOnScreen(window).value_or(QRect()).topLeft());
    }
    // The drag starts where the mouse has gone a few pixels; from there the
    // window follows it.
    const QPoint started = pressAt + QPoint(4, 0);
    if (ok) {
        ok = moveTo(started) && waitUntil(runningEvents, [&] { return seen.lastMove == started; });
        if (!ok) {
            ADD_FAILURE() << "the mouse at " << text(started) << " never reached the window";
        }
    }
    constexpr int kSteps = 8;
    for (int step = 1; ok && step <= kSteps; ++step) {
        ok = moveTo(started + by * step / kSteps);
    }
    // Released before the check: a window manager may hold the move until then.
    const bool released = xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    QPoint end = *start;
    const auto followed = [&] {
        end = placeOnScreen(window).value_or(QRect(*start, QSize())).topLeft();
        const QPoint moved = end - *start;
        // The window follows from where the drag was taken up: the press,
        // or the point a few pixels on where it started.
        return moved.y() == by.y() && moved.x() >= by.x() && moved.x() <= by.x() + (started - pressAt).x();
    };
    if (ok && released && !waitUntil(runningEvents, followed, 10s)) {
        ADD_FAILURE() << "the window went from " << text(*start) << " to " << text(end) << " for a drag by "
                      << text(by);
        ok = false;
    }
    return released && ok;
}

bool followsADragAboveTheMasthead(QWidget& window)
{
    const QPoint at(window.width() / 2, 8);
    EXPECT_EQ(window.childAt(at), nullptr) << "not the background";
    return followsADragAt(window, at);
}

} // namespace typlark::test
