// SPDX-License-Identifier: GPL-3.0-or-later
// The global shortcut on the test desktop: the grab fires on the key's
// release whatever lock is on, a key another client holds is refused and
// shows in the probe, and a suspended shortcut lets the key through.
//   scripts/test-desktop.sh ctest -R app_global_shortcut_integration
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "EventLoopWait.h"
#include "platform/linux/X11GlobalShortcut.h"
#include "platform/linux/X11KeyInjector.h"

using namespace typlark::platform;

namespace {

const ShortcutKey kSearch{XK_space, ShortcutKey::ctrl | ShortcutKey::shift};

struct Desktop : ::testing::Test {
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs the test desktop (scripts/test-desktop.sh)";
        shortcut = X11GlobalShortcut::open();
        user = X11KeyInjector::open(nullptr, nullptr);
        ASSERT_TRUE(shortcut && user);
        shortcut->onReleased = [this] { ++fired; };
    }
    void press(typlark::platform::KeySym key, Modifiers mods)
    {
        ASSERT_TRUE(user->pressKey(key, mods, std::chrono::milliseconds(2)));
        user->sync();
    }
    std::unique_ptr<X11GlobalShortcut> shortcut;
    std::unique_ptr<X11KeyInjector> user;
    int fired = 0;
};

Modifiers ctrlShift()
{
    return bits(Modifier::control) | bits(Modifier::shift);
}

} // namespace

TEST_F(Desktop, FiresOnReleaseAndWhileSuspendedDoesNot)
{
    ASSERT_FALSE(shortcut->setKey(kSearch));
    press(XK_space, ctrlShift());
    EXPECT_TRUE(typlark::test::waitUntil(typlark::test::runningEvents, [&] { return fired == 1; })) << fired;

    shortcut->setSuspended(true);
    press(XK_space, ctrlShift());
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(fired, 1);
    shortcut->setSuspended(false);
    press(XK_space, ctrlShift());
    EXPECT_TRUE(typlark::test::waitUntil(typlark::test::runningEvents, [&] { return fired == 2; })) << fired;
    ASSERT_FALSE(shortcut->setKey(std::nullopt));
}

TEST_F(Desktop, AKeyAnotherClientHoldsIsRefusedAndProbed)
{
    Display* other = XOpenDisplay(nullptr);
    ASSERT_TRUE(other);
    const KeyCode code = XKeysymToKeycode(other, XK_space);
    XGrabKey(other, code, ControlMask | ShiftMask, DefaultRootWindow(other), True, GrabModeAsync, GrabModeAsync);
    XSync(other, False);

    const auto held = shortcut->heldByOthers({kSearch, {XK_e, ShortcutKey::ctrl | ShortcutKey::alt}});
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0], kSearch);
    EXPECT_EQ(shortcut->setKey(kSearch), "Another application already uses this shortcut.");

    XCloseDisplay(other);
    // Once the other client is gone the key is free; our own grab does not
    // count as another's.
    EXPECT_TRUE(typlark::test::waitUntil(typlark::test::runningEvents,
                                         [&] { return shortcut->heldByOthers({kSearch}).empty(); }));
    ASSERT_FALSE(shortcut->setKey(kSearch));
    EXPECT_TRUE(shortcut->heldByOthers({kSearch}).empty());
    EXPECT_FALSE(shortcut->keyboardHeldByOther());
}

TEST_F(Desktop, TheWholeKeyboardProbeSeesAnotherHolderAndNeverTakesTheKeyboardItself)
{
    // A grab of the probe's own, however short, took the keys typed while
    // it ran: a focused window would see the keyboard go (a focus-out for a
    // grab), and the key typed then went missing.
    Display* watcher = XOpenDisplay(nullptr);
    ASSERT_TRUE(watcher);
    const Window root = DefaultRootWindow(watcher);
    const Window window = XCreateSimpleWindow(watcher, root, 0, 0, 40, 20, 0, 0, 0);
    XSelectInput(watcher, window, FocusChangeMask);
    XMapWindow(watcher, window);
    XSync(watcher, False);
    ASSERT_TRUE(typlark::test::waitUntil(typlark::test::runningEvents, [&] {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(watcher, window, &attributes) && attributes.map_state == IsViewable;
    }));
    XSetInputFocus(watcher, window, RevertToParent, CurrentTime);
    XSync(watcher, False);

    const auto focusLostToAGrab = [&] {
        XSync(watcher, False);
        bool lost = false;
        while (XPending(watcher) > 0) {
            XEvent event{};
            XNextEvent(watcher, &event);
            lost = lost || (event.type == FocusOut && event.xfocus.mode == NotifyGrab);
        }
        return lost;
    };
    focusLostToAGrab();
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(shortcut->keyboardHeldByOther());
    }
    EXPECT_FALSE(focusLostToAGrab());

    // A prompt of another application's holding the whole keyboard.
    Display* holder = XOpenDisplay(nullptr);
    ASSERT_TRUE(holder);
    ASSERT_EQ(XGrabKeyboard(holder, DefaultRootWindow(holder), False, GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);
    XSync(holder, False);
    EXPECT_TRUE(shortcut->keyboardHeldByOther());
    XCloseDisplay(holder);
    EXPECT_TRUE(
        typlark::test::waitUntil(typlark::test::runningEvents, [&] { return !shortcut->keyboardHeldByOther(); }));
    XDestroyWindow(watcher, window);
    XCloseDisplay(watcher);
}
