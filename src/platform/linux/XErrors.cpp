// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/XErrors.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace typlark::platform {

namespace {

// Process-wide because Xlib's handler is.
struct Registry {
    std::mutex lock;
    std::set<Display*> displays;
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
    r.displays.insert(display);
    if (!r.installed) {
        r.previous = XSetErrorHandler(handler);
        r.installed = true;
    }
}

void forgetDisplay(Display* display)
{
    auto& r = registry();
    std::lock_guard guard(r.lock);
    r.displays.erase(display);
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
