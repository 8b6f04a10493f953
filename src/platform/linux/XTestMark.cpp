// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/XTestMark.h"

#include <X11/Xlib.h>
// Xlibint.h (for GetReq) after Xlib.h; it has no C++ guards of its own.
#include <X11/Xlibint.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/xtestproto.h>

#include <cstring>

namespace typlark::platform {

namespace {

// The key the mark "releases": the lowest keycode, which no keyboard has.
unsigned markKeycode(Display* display)
{
    int low = 8, high = 255;
    XDisplayKeycodes(display, &low, &high);
    return static_cast<unsigned>(low);
}

} // namespace

// Xlib's request macros name the display `dpy`.
void sendXTestMark(Display* dpy, int opcode, std::uint32_t mark)
{
    Display* const display = dpy;
    static_assert(sizeof(xXTestFakeInputReq) == 36);
    if (opcode == 0 || mark == 0) {
        return;
    }
    const unsigned keycode = markKeycode(display);
    xXTestFakeInputReq* request = nullptr;
    LockDisplay(display);
    GetReq(XTestFakeInput, request);
    request->reqType = static_cast<CARD8>(opcode);
    request->xtReqType = X_XTestFakeInput;
    request->type = KeyRelease;
    request->detail = static_cast<BYTE>(keycode);
    request->time = 0;
    request->root = mark;
    request->rootX = 0;
    request->rootY = 0;
    request->deviceid = 0;
    UnlockDisplay(display);
    SyncHandle();
}

std::optional<std::uint32_t> xtestMarkOf(const unsigned char* request, std::size_t length)
{
    if (length < sizeof(xXTestFakeInputReq) || request[1] != X_XTestFakeInput || request[4] != KeyRelease) {
        return std::nullopt;
    }
    std::uint32_t root = 0;
    std::memcpy(&root, request + offsetof(xXTestFakeInputReq, root), sizeof root);
    if (root == 0) {
        return std::nullopt;
    }
    return root;
}

} // namespace typlark::platform
