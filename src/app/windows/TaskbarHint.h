// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace typlark::app {

// Gives the window a taskbar (and pager) entry or takes it away: the EWMH
// _NET_WM_STATE_SKIP_TASKBAR hint on X11, nothing elsewhere.
void setSkipTaskbar(QWidget* window, bool skip);
// Whether the window currently asks to be left out of the taskbar.
bool skipsTaskbar(const QWidget* window);

} // namespace typlark::app
