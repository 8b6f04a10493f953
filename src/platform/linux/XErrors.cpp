// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/XErrors.h"

#include <cstdio>
#include <map>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define TYPLARK_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define TYPLARK_LSAN 1
#endif
#endif

namespace typlark::platform {

namespace {

// Process-wide because Xlib's handler is. Counted: a display closed on one
// thread can be opened again at the same address on another before the
// first is forgotten, and must stay shielded.
struct Registry {
    std::mutex lock;
    std::map<Display*, int> displays;
    XErrorHandler previous = nullptr;
    bool installed = false;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

int handler(Display* display, XErrorEvent* event)
{
    auto& r = registry();
    XErrorHandler previous = nullptr;
    {
        std::lock_guard guard(r.lock);
        if (r.displays.contains(display)) {
            return 0;
        }
        previous = r.previous;
    }
    return previous ? previous(display, event) : 0;
}

} // namespace

void ignoreErrorsOn(Display* display)
{
    auto& r = registry();
    std::lock_guard guard(r.lock);
    ++r.displays[display];
    if (!r.installed) {
        r.previous = XSetErrorHandler(handler);
        r.installed = true;
    }
}

void forgetDisplay(Display* display)
{
    auto& r = registry();
    std::lock_guard guard(r.lock);
    if (const auto it = r.displays.find(display); it != r.displays.end() && --it->second == 0) {
        r.displays.erase(it);
    }
}

void abandonDisplay(Display* display)
{
    forgetDisplay(display);
#ifdef TYPLARK_LSAN
    __lsan_ignore_object(display);
#endif
}

void closeDisplay(Display* display)
{
    if (!display) {
        return;
    }
    // Asked while it is open: once closed, its address may belong to a
    // connection another thread has just opened and shielded, which a
    // forget meant for a connection never shielded would unshield.
    bool shielded = false;
    {
        auto& r = registry();
        std::lock_guard guard(r.lock);
        shielded = r.displays.contains(display);
    }
    // Closing waits for the server's last answers: an error among them
    // (a window gone since it was asked about) must still be ignored, or
    // Xlib's own handler ends the process.
    XCloseDisplay(display);
    if (shielded) {
        forgetDisplay(display);
    }
}

void reportOnlyIOErrors()
{
    static std::once_flag once;
    std::call_once(once, [] {
        XSetIOErrorHandler([](Display* broken) {
            std::fprintf(stderr, "X connection to %s broken\n", DisplayString(broken));
            return 0;
        });
    });
}

void surviveLostConnection(Display* display, std::atomic<bool>& broken)
{
    reportOnlyIOErrors();
    XSetIOErrorExitHandler(
        display, [](Display*, void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); }, &broken);
}

} // namespace typlark::platform
