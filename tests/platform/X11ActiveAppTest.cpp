// SPDX-License-Identifier: GPL-3.0-or-later
// The frontmost application and the active window of real windows on the
// test desktop.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "DesktopHarness.h"
#include "platform/linux/X11ActiveApp.h"
#include "platform/linux/X11ActiveWindowWatcher.h"
#include "platform/linux/X11KeyInjector.h"
#include "platform/linux/X11WindowFocus.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace typlark;
using namespace typlark::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(ActiveAppTest, FocusedWindowGivesItsApplication)
{
    if (!std::getenv("DISPLAY")) {
        GTEST_SKIP() << "needs the test desktop (scripts/test-desktop.sh)";
    }
    const auto dir = scratchDir("active-app");
    const std::string title = "typlark-active-" + std::to_string(::getpid());
    const std::string output = dir + "/field.txt";
    ChildProcess target({TYPLARK_QT_TARGET, title, output});
    const auto window = waitForWindow(title, &target);
    ASSERT_TRUE(window);
    ASSERT_TRUE(focusWindow(*window));

    const auto applications = fs::path(dir) / "applications";
    fs::create_directories(applications);
    auto active = platform::X11ActiveApp::open(nullptr, platform::DesktopEntries({applications}));
    ASSERT_TRUE(active);

    auto app = active->frontmost();
    ASSERT_TRUE(app);
    // No desktop entry: the lower-cased WM_CLASS class.
    EXPECT_EQ(app->id, "typlark_qt_target");
    EXPECT_EQ(app->title, title);
    EXPECT_EQ(fs::path(app->executable).filename(), fs::path(TYPLARK_QT_TARGET).filename());
    EXPECT_GT(app->pid, 0);

    std::ofstream(applications / "org.example.Target.desktop")
        << "[Desktop Entry]\nName=Target\nStartupWMClass=" << app->wmClass << "\n";
    app = active->frontmost();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->id, "org.example.Target");
}

namespace {

// A stand-in for a reparenting window manager on a bare X server: each
// application window sits inside a frame of the manager's (no WM_CLASS),
// and the manager names the active one in _NET_ACTIVE_WINDOW. Everything it
// set on the root goes when it does.
struct ReparentingManager {
    explicit ReparentingManager(const std::string& displayName)
        : display(XOpenDisplay(displayName.c_str()))
    {
        setWindow(root, checkAtom, check);
    }
    Display* display;
    Window root = DefaultRootWindow(display);
    Window check = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    Atom checkAtom = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom activeAtom = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    std::vector<Window> frames;

    ~ReparentingManager()
    {
        XDeleteProperty(display, root, checkAtom);
        XDeleteProperty(display, root, activeAtom);
        for (const Window frame : frames) {
            XDestroyWindow(display, frame);
        }
        if (check != None) {
            XDestroyWindow(display, check);
        }
        XCloseDisplay(display);
    }
    void setWindow(Window on, Atom property, Window value)
    {
        const unsigned long data = value;
        XChangeProperty(display, on, property, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&data), 1);
    }
    // A mapped application window of class `className` in a frame.
    Window manage(const char* className)
    {
        const Window frame = XCreateSimpleWindow(display, root, 0, 0, 120, 60, 0, 0, 0);
        frames.push_back(frame);
        const Window client = XCreateSimpleWindow(display, frame, 0, 20, 120, 40, 0, 0, 0);
        XClassHint hint{const_cast<char*>("client"), const_cast<char*>(className)};
        XSetClassHint(display, client, &hint);
        XMapWindow(display, client);
        XMapWindow(display, frame);
        XSync(display, False);
        return client;
    }
    void activate(Window client)
    {
        setWindow(root, activeAtom, client);
        XSetInputFocus(display, client, RevertToParent, CurrentTime);
        XSync(display, False);
    }
    void quit()
    {
        XDestroyWindow(display, check);
        check = None;
        XSync(display, False);
    }
};

} // namespace

// Under a reparenting window manager the root's child holding the focus is
// the manager's frame: the window read is the application's own, with its
// WM_CLASS, for both readers. The stand-in needs a server with no window
// manager of its own: one of the test's.
TEST(ActiveAppTest, ReparentingManagerGivesTheApplicationWindowNotItsFrame)
{
    PrivateXServer server("active-app-frames");
    ASSERT_FALSE(server.display().empty()) << "no X server of our own";
    ReparentingManager manager(server.display());
    ASSERT_TRUE(manager.display);
    const Window editor = manager.manage("Gedit");
    const Window other = manager.manage("Other");
    manager.activate(editor);

    auto focus = platform::X11WindowFocus::open(server.display().c_str());
    ASSERT_TRUE(focus);
    auto active = platform::X11ActiveApp::open(server.display().c_str(), platform::DesktopEntries({}));
    ASSERT_TRUE(active);

    EXPECT_EQ(focus->activeWindow(), platform::WindowFocus::WindowId(editor));
    EXPECT_EQ(focus->applicationClass(*focus->activeWindow()), "Gedit");
    auto app = active->frontmost();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->wmClass, "Gedit");
    EXPECT_EQ(app->id, "gedit");

    manager.activate(other);
    EXPECT_EQ(focus->activeWindow(), platform::WindowFocus::WindowId(other));
    app = active->frontmost();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->wmClass, "Other");

    // The manager quit and left its _NET_ACTIVE_WINDOW naming the editor:
    // the input focus counts, walked up from inside the frame.
    manager.setWindow(manager.root, manager.activeAtom, editor);
    manager.quit();
    EXPECT_EQ(focus->activeWindow(), platform::WindowFocus::WindowId(other));
    app = active->frontmost();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->wmClass, "Other");
}

// The X server goes away (a crashed or restarted session) under the key
// injector, the active-window reader and its watcher: Xlib used to end the
// whole process; now each stops using its connection and says nothing is
// there. A server of the test's own, so the desktop's stays up.
TEST(LostXServer, EndsNothingAndLeavesNothingFrontmost)
{
    PrivateXServer server("active-app-lost");
    const std::string display = server.display();
    ASSERT_FALSE(display.empty()) << "no X server of our own";

    auto keys = platform::X11KeyInjector::open(display.c_str(), nullptr);
    ASSERT_TRUE(keys);
    auto active = platform::X11ActiveApp::open(display.c_str(), platform::DesktopEntries({}), nullptr);
    ASSERT_TRUE(active);
    std::atomic<int> changes{0};
    auto watcher = platform::X11ActiveWindowWatcher::start(display.c_str(), [&] { ++changes; });
    ASSERT_TRUE(watcher);
    EXPECT_TRUE(keys->typeText("a", 0ms));
    keys->endBurst();

    server.stop();
    // Each notices when it next talks to the server.
    EXPECT_TRUE(waitUntil([&] { return !keys->typeText("b", 0ms); }, 10s)) << "still posting to a server that is gone";
    keys->endBurst();
    EXPECT_FALSE(keys->pressKey(platform::keysym::tab, 0, 0ms));
    EXPECT_TRUE(waitUntil([&] { return !active->frontmost(); }, 10s));
    // The watcher's thread has ended (or ends now) without taking the
    // process with it.
    watcher.reset();
    keys.reset();
    active.reset();
}

// A key grab (the listener's passive grab of Tab is taken each time an
// abbreviation ends, and held keys the same) moves the focus away and back
// for X: not a change of the active window. Counting it made every
// expansion look for a password field twice, asking the application the
// text was going into while it was busy with it.
TEST(ActiveWindowWatcher, AKeyboardGrabIsNotAChangeButAFocusMoveIs)
{
    PrivateXServer server("active-app-grab");
    const std::string display = server.display();
    ASSERT_FALSE(display.empty()) << "no X server of our own";
    Display* x = XOpenDisplay(display.c_str());
    ASSERT_TRUE(x);
    const auto root = DefaultRootWindow(x);
    const auto first = XCreateSimpleWindow(x, root, 0, 0, 50, 50, 0, 0, 0);
    const auto second = XCreateSimpleWindow(x, root, 60, 0, 50, 50, 0, 0, 0);
    XMapWindow(x, first);
    XMapWindow(x, second);
    XSetInputFocus(x, first, RevertToParent, CurrentTime);
    XSync(x, False);

    std::atomic<int> changes{0};
    auto watcher = platform::X11ActiveWindowWatcher::start(display.c_str(), [&] { ++changes; });
    ASSERT_TRUE(watcher);
    // It listens once a real focus move is seen (its thread asks for the
    // windows' focus changes after it starts).
    bool onSecond = false;
    ASSERT_TRUE(waitUntil(
        [&] {
            onSecond = !onSecond;
            XSetInputFocus(x, onSecond ? second : first, RevertToParent, CurrentTime);
            XSync(x, False);
            return waitUntil([&] { return changes > 0; }, 100ms);
        },
        10s))
        << "the watcher saw no focus move";
    // The last move's events may come in more than one batch.
    waitUntil([&] { return false; }, 200ms);
    const int before = changes;

    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(XGrabKeyboard(x, root, False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
        XUngrabKeyboard(x, CurrentTime);
        XSync(x, False);
    }
    // Nothing is reported: it would come at once.
    EXPECT_FALSE(waitUntil([&] { return changes > before; }, 500ms)) << "a keyboard grab counted as a change";

    XSetInputFocus(x, onSecond ? first : second, RevertToParent, CurrentTime);
    XSync(x, False);
    EXPECT_TRUE(waitUntil([&] { return changes > before; }, 10s)) << "a real focus move was missed";
    watcher.reset();
    XCloseDisplay(x);
}
