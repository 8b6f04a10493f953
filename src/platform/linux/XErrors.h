// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <X11/Xlib.h>

namespace typlark::platform {

// Xlib's default error handler exits the process; errors on our own
// connections (a window gone between two requests, a refused remap) are not
// fatal to us. Xlib has one process-wide handler, so ours hands errors on
// other connections to the handler it replaced.
void ignoreErrorsOn(Display* display);
void forgetDisplay(Display* display);

} // namespace typlark::platform
