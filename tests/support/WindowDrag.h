// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace typlark::test {

// Drags a shown window by the point `at` (in its own coordinates) as the
// mouse would: press, a few moves, release, delivered to whatever widget
// lies under the point. True when the window followed the mouse by `by`
// once the drag had started.
// Offscreen there is no window manager to hand the move to, so the window
// moves itself.
inline bool followsADragAt(QWidget& window, QPoint at, QPoint by = QPoint(60, 40))
{
    QWidget* target = window.childAt(at);
    if (!target) {
        target = &window;
    }
    const QPoint start = window.pos();
    const QPointF local = target->mapFrom(&window, QPointF(at));
    const QPointF global = window.mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(target, &press);
    // The drag starts where the mouse has gone a few pixels; from there the
    // window follows it.
    const QPointF started(4, 0);
    for (int step = 0; step <= 4; ++step) {
        const QPointF offset = started + QPointF(by) * (step / 4.0);
        QMouseEvent move(QEvent::MouseMove, local + offset, global + offset, Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(target, &move);
    }
    const QPointF end = started + QPointF(by);
    QMouseEvent release(QEvent::MouseButtonRelease, local + end, global + end, Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(target, &release);
    return window.pos() == start + by;
}

} // namespace typlark::test
