// SPDX-License-Identifier: GPL-3.0-or-later
// On the test desktop, with the real typlark and a library of 10,000
// snippets: from the release of the Search Snippets shortcut over a GTK
// entry to the palette's first painted frame on the screen (target: under
// 100 ms). The frame counts as painted when a point of the palette shows
// the colour it has once fully shown.
//   scripts/test-desktop.sh build/bench/palette/bench_palette_open

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "RunningTyplark.h"
#include "TestLibrary.h"

using namespace typlark;
using namespace std::chrono_literals;

namespace {

// Builds `count / 100` groups of 100 snippets, dropping any remainder; 10,000 gives 100 groups.
// For example, `g = 3`, `i = 7` gives abbreviation "s3x7" and label "Snippet 307". The write's
// result is discarded.
void makeLibrary(const std::string& root, int count)
{
    test::TestLibrary library;
    for (int g = 0; g < count / 100; ++g) {
        // GCC 12 warns falsely about a literal plus a temporary string.
        library.group(std::string("Group ").append(std::to_string(g)));
        for (int i = 0; i < 100; ++i) {
            library
                .snippet(std::string("s").append(std::to_string(g)).append("x").append(std::to_string(i)),
                         "Dear {Name},\nthanks for the meeting about the weekly report.")
                .label(std::string("Snippet ").append(std::to_string(g * 100 + i)));
        }
    }
    (void)library.inUse().write(root);
}

// The toplevel window with this name, if mapped.
std::optional<::Window> findMapped(Display* display, ::Window parent, const char* name)
{
    ::Window root = 0;
    ::Window up = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    // Only direct children of `parent` are searched. A failed query gives `nullopt`.
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return std::nullopt;
    // Frees the child list with `XFree` on every return path.
    std::unique_ptr<::Window, int (*)(void*)> owned(children, XFree);
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        // Windows that are not viewable, including those with an unmapped ancestor, are skipped.
        // Titles must match exactly.
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        char* title = nullptr;
        if (XFetchName(display, children[i], &title) && title) {
            const bool same = std::string(title) == name;
            // The title is freed before the comparison result is used, so the early return leaks
            // nothing.
            XFree(title);
            if (same)
                return children[i];
        }
    }
    return std::nullopt;
}

// The palette window and the screen point, in root coordinates, whose colour shows whether it has
// painted.
struct Probe {
    ::Window window = 0;
    int x = 0;
    int y = 0;
};

std::optional<unsigned long> pixel(Display* display, int x, int y)
{
    // Reads one pixel of the root window at root coordinates, with all planes. `nullopt` if the
    // read fails.
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return std::nullopt;
    const unsigned long value = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return value;
}

std::optional<Probe> probe(Display* display)
{
    const auto window = findMapped(display, DefaultRootWindow(display), "Search Snippets");
    if (!window)
        return std::nullopt;
    int x = 0;
    int y = 0;
    ::Window child = 0;
    // Converts the window's origin to root coordinates. The sample point is then 560 to the right
    // and 70 (52+6+12) below it.
    XTranslateCoordinates(display, *window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    // In the list, right of the first row's text: the selected row's fill.
    return Probe{*window, x + 560, y + 52 + 6 + 12};
}

// Holds the modifiers, taps the key, then releases the modifiers. `XSync` makes the server take
// the events before the caller starts waiting.
void press(Display* display, KeySym key, std::initializer_list<KeySym> modifiers)
{
    for (const KeySym m : modifiers)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, m), True, 0);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, 0);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), False, 0);
    for (const KeySym m : modifiers)
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, m), False, 0);
    XSync(display, False);
}

void BM_PaletteOpen(benchmark::State& state)
{
    // Without an X display nothing here can run, so the benchmark is skipped.
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs the test desktop (scripts/test-desktop.sh)");
        return;
    }
    test::RunningTyplark app(TYPLARK_EXECUTABLE, "bench-palette-open");
    // The 10,000-snippet library is written before typlark starts.
    makeLibrary(app.root(), 10'000);
    test::TyplarkStart how;
    how.readyWhen = {"keystroke tap created", "shortcut scan: "};
    how.within = 60s;
    if (!app.start(how)) {
        state.SkipWithError("typlark did not start");
        return;
    }
    // The process ID in the title keeps concurrent runs from finding each other's entry window.
    const std::string title = "typlark-bench-palette-" + std::to_string(::getpid());
    const std::string output = app.home() + "/entry.txt";
    test::ChildProcess entry({"/usr/bin/python3", TYPLARK_GTK_TARGET, title, output});
    const auto window = test::waitForWindow(title, &entry);
    // The shortcut must be released over the focused GTK entry, so a focus failure skips the run.
    if (!window || !test::focusWindow(*window)) {
        state.SkipWithError("the GTK entry never took the focus");
        return;
    }

    Display* display = XOpenDisplay(nullptr);
    // The ground under the palette is one plain colour, unlike the palette.
    XSetWindowBackground(display, DefaultRootWindow(display), BlackPixel(display, DefaultScreen(display)));
    // With a black root, a vanished palette leaves black at the probe. A painted colour equal to
    // black is rejected below, because it could not tell shown from closed.
    XClearWindow(display, DefaultRootWindow(display));
    XSync(display, False);

    // Once, to learn where the palette shows and the colour it paints there.
    std::optional<Probe> shown;
    std::optional<unsigned long> painted;
    // This first open is untimed. It finds the probe point and the colour it settles to.
    press(display, XK_space, {XK_Control_L, XK_Shift_L});
    test::waitUntil([&] { return (shown = probe(display)).has_value(); }, 20s);
    if (shown) {
        std::this_thread::sleep_for(1s); // settled: nothing left to paint
        // The palette is probed again after settling, in case it moved.
        shown = probe(display);
        painted = shown ? pixel(display, shown->x, shown->y) : std::nullopt;
    }
    if (!shown || !painted || *painted == BlackPixel(display, DefaultScreen(display))) {
        state.SkipWithError("the palette never showed");
        XCloseDisplay(display);
        return;
    }
    // Closed means no viewable window with the palette's title remains.
    const auto closed = [&] { return !findMapped(display, DefaultRootWindow(display), "Search Snippets"); };
    const auto close = [&] {
        press(display, XK_Escape, {});
        // Waits for both the unmap and the probe colour to change. This way the next timed open
        // cannot match a frame left from the previous one.
        return test::waitUntil(closed, 10s, 10ms)
            && test::waitUntil([&] { return pixel(display, shown->x, shown->y) != painted; }, 10s, 10ms);
    };

    std::vector<double> millis;
    // If the untimed open cannot be closed, no iteration runs.
    if (close()) {
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            press(display, XK_space, {XK_Control_L, XK_Shift_L});
            // Polls every 1 ms for up to 10 seconds, so each time can run up to about a
            // millisecond late.
            if (!test::waitUntil([&] { return pixel(display, shown->x, shown->y) == painted; }, 10s, 1ms)) {
                state.SkipWithError("the palette did not paint");
                break;
            }
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            millis.push_back(took.count());
            // In seconds. `UseManualTime` makes this the reported time, so `close()` and
            // refocusing stay out of it.
            state.SetIterationTime(took.count() / 1e3);
            if (!close()) {
                state.SkipWithError("Escape did not close the palette");
                break;
            }
            // Refocuses the entry so the next shortcut is again released over it.
            test::focusWindow(*window);
        }
    } else {
        state.SkipWithError("Escape did not close the palette");
    }
    if (!millis.empty()) {
        std::sort(millis.begin(), millis.end());
        // The upper median: 20 samples give index 10, the 11th smallest.
        state.counters["p50_ms"] = millis[millis.size() / 2];
        state.counters["max_ms"] = millis.back();
    }
    XCloseDisplay(display);
}
// Exactly 20 timed opens, each reported with its own manual time.
BENCHMARK(BM_PaletteOpen)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
