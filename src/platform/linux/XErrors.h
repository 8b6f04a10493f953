// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <X11/Xlib.h>

#include <atomic>

namespace typlark::platform {

// Xlib's default error handler exits the process; errors on our own
// connections (a window gone between two requests, a refused remap) are not
// fatal to us. Xlib has one process-wide handler, so ours hands errors on
// other connections to the handler it replaced.
void ignoreErrorsOn(Display* display);
void forgetDisplay(Display* display);
// Forgets a display whose connection broke while another thread was its
// reader: closing it would wait for that reader for ever, so its memory is
// left, once per lost server, and leak checkers are told it is meant.
void abandonDisplay(Display* display);
// Closes a display; one given to ignoreErrorsOn has its errors ignored
// until it is closed, then is forgotten.
void closeDisplay(Display* display);

// Xlib ends the whole process when a connection breaks (the X server went
// away). Its process-wide handler is made to only report, which leaves the
// ending to each display's exit handler: Xlib's own for displays nobody
// asked for, and for `display` one that sets `broken`, after which its
// owner stops using it. `broken` must outlive the display.
void surviveLostConnection(Display* display, std::atomic<bool>& broken);
// The report-only process-wide handler alone (for owners that set their
// own exit handler).
void reportOnlyIOErrors();

} // namespace typlark::platform
