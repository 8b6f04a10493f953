// SPDX-License-Identifier: GPL-3.0-or-later
// Another application holding a global shortcut: grabs Ctrl+Shift+Space on
// the root window (with the lock variants), writes "held" to the file named
// by its argument, and keeps the grab until its standard input closes.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <fstream>
#include <unistd.h>

int main(int argc, char** argv)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    const KeyCode code = XKeysymToKeycode(display, XK_space);
    for (unsigned locks : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
        XGrabKey(display, code, ControlMask | ShiftMask | locks, DefaultRootWindow(display), True, GrabModeAsync,
                 GrabModeAsync);
    XSync(display, False);
    if (argc > 1)
        std::ofstream(argv[1]) << "held\n";
    char buffer[64];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) { }
    XCloseDisplay(display);
    return 0;
}
