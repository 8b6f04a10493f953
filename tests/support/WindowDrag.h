// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QWidget>

namespace typlark::test {

// Drags a shown window by the point `at` (in its own coordinates) with the
// real mouse of the test desktop, as a hand does: press, a few steps,
// release, each step made once the one before has arrived. Where the window
// is, before and after, is read from X: a window manager moves the windows
// it manages, and Qt may not know about the frame around it. True when the
// window followed the mouse by `by` once the drag had started; what went
// wrong is reported as a test failure.
bool followsADragAt(QWidget& window, QPoint at, QPoint by = QPoint(60, 40));
// The same drag by the background above a masthead: the middle of the
// window, 8 pixels below its top. A widget there fails the test.
bool followsADragAboveTheMasthead(QWidget& window);

} // namespace typlark::test
