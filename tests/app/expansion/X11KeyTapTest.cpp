// SPDX-License-Identifier: GPL-3.0-or-later
// The X11 keyboard listener against a real X server: it sees every key,
// knows our own, swallows a held key only when told, and never leaves the
// keyboard frozen; while an insertion runs it holds the user's own keyboard
// and types what was typed on it afterwards. Runs on the test desktop
// (scripts/test-desktop.sh).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <thread>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include "DesktopHarness.h"
#include "UserKeyboard.h"
#include "engine/KeyPoster.h"
#include "platform/linux/X11KeyInjector.h"
#include "platform/linux/X11KeyTap.h"

using namespace typlark;
using namespace typlark::test;
using namespace std::chrono_literals;

namespace {

// One xterm reading a line; the line lands in the output file on Return.
struct Terminal {
    explicit Terminal(const std::string& name)
        : output(scratchDir("keytap") + "/" + name + ".txt")
        , title("typlark-keytap-" + name + "-" + std::to_string(::getpid()))
        , process({"xterm", "-title", title, "-u8", "-e", TYPLARK_XTERM_TARGET, output})
    {
        window = waitForWindow(title, &process);
        ready = window && focusWindow(*window)
            && waitUntil([&] { return std::filesystem::exists(output + ".focus"); }, 10s);
    }
    std::string line(std::chrono::milliseconds limit = 10s) const
    {
        std::string text;
        waitUntil(
            [&] {
                const auto read = readFile(output);
                text = read.value_or("");
                return read.has_value();
            },
            limit);
        return text;
    }
    std::string output;
    std::string title;
    ChildProcess process;
    std::optional<std::string> window;
    bool ready = false;
};

struct Seen {
    std::mutex lock;
    std::vector<platform::KeyEvent> events;
    std::vector<std::string> status;
    std::atomic<int> started{0};
    // The last start or mode change the tap reported.
    std::atomic<bool> running{false};
    std::atomic<platform::KeyTap::Mode> mode{platform::KeyTap::Mode::listen};

    void clear()
    {
        std::lock_guard guard(lock);
        events.clear();
    }
    std::vector<platform::KeyEvent> copy()
    {
        std::lock_guard guard(lock);
        return events;
    }
};

class X11KeyTapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "needs the test desktop (scripts/test-desktop.sh)";
        }
        keys = platform::X11KeyInjector::open(nullptr, nullptr);
        ASSERT_TRUE(keys);
        tap = std::make_unique<platform::X11KeyTap>("", std::vector<std::uint32_t>{keys->clientIdBase()});
        tap->setHandler([this](const platform::KeyEvent& event) {
            const bool swallow = event.held && !event.isOurs && event.keysym == platform::keysym::tab && swallowTab;
            // A handler busy with the first space of ours it sees.
            if (event.isOurs && event.text == " " && slowOurs.exchange(false)) {
                oursWaiting = true;
                waitUntil([&] { return letOursGo.load(); }, 10s);
            }
            // A busy handler: the server queues what comes meanwhile.
            if (swallow && slowTab) {
                tabWaiting = true;
                waitUntil([&] { return !slowTab.load(); }, 5s);
            }
            std::lock_guard guard(seen.lock);
            seen.events.push_back(event);
            // As the application does for a Tab that ends an abbreviation
            // (swallowed, or passed on to the window and then deleted).
            if (event.held && !event.isOurs && event.keysym == platform::keysym::tab && holdOnTab) {
                tap->holdKeyboard();
                tabHeld = true;
            }
            return swallow ? platform::KeyDecision::swallow : platform::KeyDecision::pass;
        });
        tap->setOnStatus([this](const std::string& line) {
            std::lock_guard guard(seen.lock);
            seen.status.push_back(line);
        });
        tap->setOnStarted([this](bool running, platform::KeyTap::Mode mode) {
            if (running) {
                ++seen.started;
            }
            seen.running = running;
            seen.mode = mode;
        });
        tap->setHeldCharacters({"\t", " "});
    }

    void startTap()
    {
        tap->start();
        tap->start(); // a second start while the first is still starting
        ASSERT_TRUE(waitUntil([&] { return tap->isRunning(); }, 10s));
    }

    void xdotool(const std::string& arguments) { ASSERT_TRUE(run("xdotool " + arguments)); }

    // An insertion of ours.
    void insertOurs(const std::string& text)
    {
        engine::KeyPoster poster(*keys, 0);
        poster.type(text, 20);
    }

    // Another program typing through the shared XTEST keyboard.
    static void typeThrough(platform::X11KeyInjector& program, const std::string& text)
    {
        ASSERT_TRUE(program.typeText(text, 0ms));
        program.endBurst();
        program.sync();
    }

    // The texts of the keys the handler saw that were not ours.
    std::string typedByUser()
    {
        std::string text;
        for (const auto& event : seen.copy()) {
            if (!event.isOurs) {
                text += event.text;
            }
        }
        return text;
    }

    Seen seen;
    std::atomic<bool> swallowTab{true};
    std::atomic<bool> holdOnTab{false};
    // The handler answers a Tab only once slowTab is false again.
    std::atomic<bool> slowTab{false};
    std::atomic<bool> tabWaiting{false};
    std::atomic<bool> tabHeld{false};
    std::atomic<bool> slowOurs{false};
    std::atomic<bool> oursWaiting{false};
    std::atomic<bool> letOursGo{false};
    std::unique_ptr<platform::X11KeyInjector> keys;
    std::unique_ptr<platform::X11KeyTap> tap;
};

} // namespace

TEST_F(X11KeyTapTest, SwallowsAHeldKeyOnlyWhenToldAndPassesTheRest)
{
    Terminal terminal("swallow");
    ASSERT_TRUE(terminal.ready);
    startTap();
    EXPECT_EQ(tap->mode(), platform::KeyTap::Mode::active);
    xdotool("key a space b");
    xdotool("key Tab");
    swallowTab = false;
    xdotool("key Tab");
    xdotool("key c");
    xdotool("key Return");
    EXPECT_EQ(terminal.line(), "a b\tc") << "the first Tab is swallowed, the second goes through";

    const auto events = seen.copy();
    std::vector<std::string> texts;
    for (const auto& event : events) {
        texts.push_back(event.text);
        EXPECT_FALSE(event.isOurs);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"a", " ", "b", "\t", "\t", "c", "\r"}));
    ASSERT_EQ(events.size(), 7u);
    EXPECT_FALSE(events[0].held);
    EXPECT_TRUE(events[1].held) << "space is an expansion key";
    EXPECT_TRUE(events[3].held);
    EXPECT_EQ(seen.started.load(), 1) << "one listener thread";
    EXPECT_EQ(tap->recoveryCount(), 0);
}

TEST_F(X11KeyTapTest, KnowsOurOwnKeysAndLetsThemThrough)
{
    Terminal terminal("ours");
    ASSERT_TRUE(terminal.ready);
    startTap();
    {
        // With a pause after each key: the server runs such requests
        // late, and RECORD sees each of them twice.
        engine::KeyPoster poster(*keys, 2000);
        poster.type("x\ty", 20);
    }
    keys->sync();
    ASSERT_TRUE(waitUntil([&] { return seen.copy().size() >= 3; }, 5s));
    xdotool("key Return");
    EXPECT_EQ(terminal.line(), "x\ty");
    const auto events = seen.copy();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_TRUE(events[0].isOurs && events[1].isOurs && events[2].isOurs);
    EXPECT_FALSE(events[3].isOurs) << "xdotool's Return is not ours";
}

// In a long burst of our own the held keys reach the listener one at a time
// as the keyboard thaws, far behind what RECORD reports (which misses some
// of those keys altogether). Each is still answered at once: none waits out
// the deadline with the keyboard frozen.
TEST_F(X11KeyTapTest, EveryHeldKeyOfALongBurstIsAnsweredInTime)
{
    Terminal terminal("long");
    ASSERT_TRUE(terminal.ready);
    startTap();
    std::string text;
    while (text.size() < 300) {
        text += "the quick brown fox jumps over the lazy dog ";
    }
    text.resize(300);
    {
        engine::KeyPoster poster(*keys, 0);
        poster.type(text, 20);
    }
    keys->sync();
    xdotool("key Return");
    EXPECT_EQ(terminal.line(), text);
    EXPECT_EQ(tap->recoveryCount(), 0) << "held keys of ours waited out the deadline";
}

// Every client types through the server's one XTEST keyboard: a press of
// ours for a key another client holds down there makes no key event (the
// tap giving back an expansion key while the test's Tab is still down).
// That press must not claim the next key someone else types.
TEST_F(X11KeyTapTest, AKeyOfOursThatMakesNoEventClaimsNoOtherKey)
{
    Terminal terminal("lost");
    ASSERT_TRUE(terminal.ready);
    startTap();
    xdotool("keydown Tab");
    ASSERT_TRUE(waitUntil([&] { return seen.copy().size() == 1; }, 5s));
    ASSERT_TRUE(keys->pressKey(platform::keysym::tab, 0, 0us));
    keys->endBurst();
    keys->sync();
    xdotool("keyup Tab");
    xdotool("key a Tab Return");
    EXPECT_EQ(terminal.line(), "a");

    const auto events = seen.copy();
    std::vector<std::string> others;
    for (const auto& event : events) {
        if (!event.isOurs) {
            others.push_back(event.text);
        }
    }
    EXPECT_EQ(others, (std::vector<std::string>{"\t", "a", "\t", "\r"})) << "every key xdotool typed is its own";
}

// The undo key is held only while asked for; stopping lets every grab go.
TEST_F(X11KeyTapTest, StoppingLeavesTheKeyboardFree)
{
    startTap();
    tap->setUndoHeld(true);
    ASSERT_TRUE(waitUntil(
        [&] {
            std::lock_guard guard(seen.lock);
            return !seen.status.empty();
        },
        5s));
    tap->stop();
    EXPECT_FALSE(tap->isRunning());
    Terminal terminal("after");
    ASSERT_TRUE(terminal.ready);
    xdotool("key a space b");
    xdotool("key Tab Return");
    EXPECT_EQ(terminal.line(), "a b\t");
    std::lock_guard guard(seen.lock);
    EXPECT_EQ(seen.status.back(), "keystroke tap run loop exited");
}

// The Ctrl+Z hold comes and goes after every expansion: Tab stays held all
// the while. Were it let go of for a moment, a Tab pressed then would go
// through unexpanded; here another client trying to take Tab throughout
// must never get it.
TEST_F(X11KeyTapTest, KeepsHoldingTabWhileTheUndoHoldChanges)
{
    startTap();
    ASSERT_EQ(tap->mode(), platform::KeyTap::Mode::active);
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    Display* names = XOpenDisplay(nullptr);
    ASSERT_TRUE(names);
    const auto tab = static_cast<xcb_keycode_t>(XKeysymToKeycode(names, XStringToKeysym("Tab")));
    const auto z = static_cast<xcb_keycode_t>(XKeysymToKeycode(names, XStringToKeysym("z")));
    XCloseDisplay(names);
    xcb_connection_t* checker = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(checker));

    std::atomic<bool> done{false};
    std::atomic<int> taken{0};
    std::thread probe([&] {
        while (!done) {
            const auto cookie = xcb_grab_key_checked(other, 0, root, 0, tab, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            if (auto* error = xcb_request_check(other, cookie)) {
                free(error);
                continue;
            }
            ++taken;
            xcb_ungrab_key(other, tab, root, 0);
            xcb_flush(other);
        }
    });
    const auto helds = [&] {
        std::lock_guard guard(seen.lock);
        return std::count(seen.status.begin(), seen.status.end(), "Ctrl+Z held for undo");
    };
    for (int i = 1; i <= 30; ++i) {
        tap->setUndoHeld(true);
        EXPECT_TRUE(waitUntil([&] { return helds() == i; }, 5s));
        tap->setUndoHeld(false);
        // Let go of once another client can take Ctrl+Z (and gives it back).
        EXPECT_TRUE(waitUntil(
            [&] {
                const auto cookie = xcb_grab_key_checked(checker, 0, root, XCB_MOD_MASK_CONTROL, z, XCB_GRAB_MODE_ASYNC,
                                                         XCB_GRAB_MODE_ASYNC);
                if (auto* error = xcb_request_check(checker, cookie)) {
                    free(error);
                    return false;
                }
                xcb_ungrab_key(checker, z, root, XCB_MOD_MASK_CONTROL);
                free(xcb_get_input_focus_reply(checker, xcb_get_input_focus(checker), nullptr));
                return true;
            },
            5s));
    }
    done = true;
    probe.join();
    xcb_disconnect(other);
    xcb_disconnect(checker);
    EXPECT_EQ(taken.load(), 0) << "Tab was free for another client while the undo hold changed";
    EXPECT_EQ(tap->mode(), platform::KeyTap::Mode::active);
    tap->stop();
}

// A key typed while the keyboard is frozen (a held key waits for its
// answer, or the hold lets go) is reported with the modifiers of the moment
// the keyboard froze. The Ctrl of a Ctrl+Z typed then is still the z's: the
// server holds that z for the undo, and it is answered at once.
TEST_F(X11KeyTapTest, ACtrlZTypedWhileTheKeyboardIsFrozenIsHeldForTheUndo)
{
    auto user = UserKeyboard::open();
    ASSERT_TRUE(user);
    startTap();
    tap->setUndoHeld(true);
    ASSERT_TRUE(waitUntil(
        [&] {
            std::lock_guard guard(seen.lock);
            return std::count(seen.status.begin(), seen.status.end(), "Ctrl+Z held for undo") == 1;
        },
        5s));
    Display* freezer = XOpenDisplay(nullptr);
    ASSERT_TRUE(freezer);
    ASSERT_EQ(XGrabKeyboard(freezer, DefaultRootWindow(freezer), False, GrabModeAsync, GrabModeSync, CurrentTime),
              GrabSuccess);
    XSync(freezer, False);
    user->press(XK_Control_L);
    user->tap(XK_z);
    user->release(XK_Control_L);
    user->sync();
    XUngrabKeyboard(freezer, CurrentTime);
    XSync(freezer, False);
    XCloseDisplay(freezer);
    const auto isZ = [](const platform::KeyEvent& event) { return event.keysym == XK_z; };
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto events = seen.copy();
            return std::any_of(events.begin(), events.end(), isZ);
        },
        5s));
    const auto events = seen.copy();
    const auto z = *std::find_if(events.begin(), events.end(), isZ);
    EXPECT_EQ(z.modifiers, platform::bits(platform::Modifier::control));
    EXPECT_TRUE(z.held);
    EXPECT_EQ(tap->recoveryCount(), 0) << "the z waited out the deadline";
    tap->stop();
}

// Another client holds Tab: the listener cannot hold it too, so it listens
// only, and says so.
TEST_F(X11KeyTapTest, ListensOnlyWhenAnotherClientHoldsTheKeys)
{
    Display* other = XOpenDisplay(nullptr);
    ASSERT_TRUE(other);
    const auto tab = XKeysymToKeycode(other, XStringToKeysym("Tab"));
    XGrabKey(other, tab, 0, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
    XSync(other, False);

    startTap();
    EXPECT_EQ(tap->mode(), platform::KeyTap::Mode::listen);
    xdotool("key a");
    ASSERT_TRUE(waitUntil([&] { return !seen.copy().empty(); }, 5s));
    EXPECT_FALSE(seen.copy().front().held);
    {
        std::lock_guard guard(seen.lock);
        EXPECT_NE(std::find(seen.status.begin(), seen.status.end(),
                            "another application holds the expansion keys: listening only"),
                  seen.status.end());
    }
    tap->stop();
    XCloseDisplay(other);
}

// Listening only is a state the tap reports, not just a log line; and once
// the other client lets go, the tap takes the keys again on its own and
// reports that too.
TEST_F(X11KeyTapTest, TakesTheKeysAgainWhenTheOtherClientLetsGo)
{
    Display* other = XOpenDisplay(nullptr);
    ASSERT_TRUE(other);
    const auto tab = XKeysymToKeycode(other, XStringToKeysym("Tab"));
    XGrabKey(other, tab, 0, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
    XSync(other, False);

    startTap();
    ASSERT_TRUE(waitUntil([&] { return seen.started > 0; }, 5s));
    EXPECT_TRUE(seen.running);
    EXPECT_EQ(seen.mode, platform::KeyTap::Mode::listen);

    XUngrabKey(other, tab, 0, DefaultRootWindow(other));
    XSync(other, False);
    EXPECT_TRUE(waitUntil([&] { return seen.mode == platform::KeyTap::Mode::active; }, 10s));
    EXPECT_EQ(tap->mode(), platform::KeyTap::Mode::active);
    EXPECT_TRUE(seen.running);

    // Held again: a Tab now waits for the handler's answer.
    xdotool("key Tab");
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto events = seen.copy();
            return std::any_of(events.begin(), events.end(),
                               [](const platform::KeyEvent& e) { return e.keysym == platform::keysym::tab && e.held; });
        },
        5s));
    tap->stop();
    XCloseDisplay(other);
}

// While the keyboards are held, what the user types on their own keyboard
// waits, and a burst of ours goes in unchanged: the user's Shift, held down
// across it, does not make "1234" "!@#$". Let go of, the keys follow the
// burst in order, as the user's typing (the handler sees them then, not
// ours), the Shift still applying to the key typed with it.
TEST_F(X11KeyTapTest, WhileHeldTheUsersKeysWaitAndFollowOurBurst)
{
    Terminal terminal("held");
    ASSERT_TRUE(terminal.ready);
    auto user = UserKeyboard::open();
    ASSERT_TRUE(user) << "the test display has no keyboard of its own";
    startTap();
    user->type("ab");
    ASSERT_TRUE(waitUntil([&] { return typedByUser() == "ab"; }, 5s));

    tap->holdKeyboard();
    EXPECT_TRUE(tap->holding());
    user->press(XK_Shift_L);
    user->tap(XK_z);
    user->sync();
    {
        engine::KeyPoster poster(*keys, 0);
        poster.type("1234", 20);
    }
    user->release(XK_Shift_L);
    user->type("c");
    tap->releaseKeyboard(keys->lastMark());
    EXPECT_TRUE(waitUntil([&] { return !tap->keyboardsHeld() && typedByUser() == "abZc"; }, 5s)) << typedByUser();
    user->type("\n");
    EXPECT_EQ(terminal.line(), "ab1234Zc");
    EXPECT_EQ(tap->recoveryCount(), 0);
}

// While the user's keyboards are held, the expansion keys in our own
// insertion (its spaces, Tabs, line ends) are not stopped in the server for
// the handler's answer: the insertion reaches its window whole though the
// handler is still busy, and nothing of it waits in the server to go to
// whatever window has the focus later. Once the hold is over, the user's
// expansion keys are held for their answer again.
TEST_F(X11KeyTapTest, WhileHeldOurOwnExpansionKeysGoOnWithoutAnAnswer)
{
    Terminal terminal("lifted");
    ASSERT_TRUE(terminal.ready);
    auto user = UserKeyboard::open();
    ASSERT_TRUE(user) << "the test display has no keyboard of its own";
    startTap();
    tap->holdKeyboard();
    ASSERT_TRUE(tap->holding());
    slowOurs = true;
    insertOurs("a b\tc\n");
    EXPECT_EQ(terminal.line(), "a b\tc") << "the insertion went in while the handler was busy";
    EXPECT_TRUE(oursWaiting.load());
    letOursGo = true;
    tap->releaseKeyboard(keys->lastMark());
    ASSERT_TRUE(waitUntil([&] { return !tap->keyboardsHeld(); }, 5s));

    Terminal after("lifted-after");
    ASSERT_TRUE(after.ready);
    user->type("x\ty\n");
    EXPECT_EQ(after.line(), "xy") << "the user's Tab is held and swallowed again";
    bool tabHeldAgain = false;
    for (const auto& event : seen.copy()) {
        if (!event.isOurs && event.keysym == platform::keysym::tab) {
            tabHeldAgain = event.held;
        }
    }
    EXPECT_TRUE(tabHeldAgain);
    EXPECT_EQ(tap->recoveryCount(), 0);
}

// Shift pressed for the next capital as the hold begins: already down (the
// user pressed it before the expansion key went up), or waiting in the
// server behind the expansion key held for the handler's answer (it reaches
// the core keyboard once answered, not the hold). Either way it must not
// shift our burst, and still applies to the key typed with it afterwards.
TEST_F(X11KeyTapTest, AModifierDownAsTheHoldBeginsLeavesOurBurstAlone)
{
    struct Case {
        const char* name;
        bool queuedBehindTab;
        KeySym key;
        const char* line;
    };
    auto user = UserKeyboard::open();
    ASSERT_TRUE(user);
    startTap();
    for (const auto& c :
         {Case{"down before the hold", false, XK_x, "12Xy"}, Case{"queued behind the held key", true, XK_z, "12Zy"}}) {
        SCOPED_TRACE(c.name);
        Terminal terminal(c.queuedBehindTab ? "queued" : "shift-before");
        ASSERT_TRUE(terminal.ready);
        if (c.queuedBehindTab) {
            holdOnTab = true;
            user->tap(XK_Tab);
            user->press(XK_Shift_L);
            user->sync();
            ASSERT_TRUE(waitUntil([&] { return tap->holding(); }, 5s));
            holdOnTab = false;
        } else {
            user->press(XK_Shift_L);
            user->sync();
            tap->holdKeyboard();
        }
        {
            engine::KeyPoster poster(*keys, 0);
            poster.type("12", 20);
            EXPECT_GT(poster.posted(), 0) << "typing waited for the user's Shift";
        }
        user->tap(c.key);
        user->release(XK_Shift_L);
        user->sync();
        tap->releaseKeyboard(keys->lastMark());
        ASSERT_TRUE(waitUntil([&] { return !tap->keyboardsHeld(); }, 5s));
        user->type("y\n");
        EXPECT_EQ(terminal.line(), c.line);
    }
}

// A modifier the user still holds when the hold ends is pressed again on the
// XTEST keyboard; when the user lets go of it on their own keyboard, it goes
// up there too (the core keyboard reports no release while the XTEST one
// still holds the key): left down, every later key would be a chord.
TEST_F(X11KeyTapTest, AModifierLetGoOfAfterTheHoldIsNotLeftDown)
{
    auto user = UserKeyboard::open();
    ASSERT_TRUE(user);
    startTap();
    Terminal terminal("shift-after");
    ASSERT_TRUE(terminal.ready);
    user->press(XK_Shift_L);
    user->sync();
    tap->holdKeyboard();
    {
        engine::KeyPoster poster(*keys, 0);
        poster.type("12", 20);
    }
    tap->releaseKeyboard(keys->lastMark());
    ASSERT_TRUE(waitUntil([&] { return !tap->keyboardsHeld(); }, 5s));
    user->tap(XK_x);
    user->release(XK_Shift_L);
    user->sync();
    user->type("y\n");
    EXPECT_EQ(terminal.line(), "12Xy");
}

// A layout set while the user's keyboard is held (the server passes it on
// only to the keyboards attached to the core one) is theirs once the hold
// ends: their keys come out in it, and the layout stays.
TEST_F(X11KeyTapTest, ALayoutSetDuringTheHoldReachesTheUsersKeyboard)
{
    auto user = UserKeyboard::open();
    ASSERT_TRUE(user);
    startTap();
    Terminal terminal("layout");
    ASSERT_TRUE(terminal.ready);
    tap->holdKeyboard();
    ASSERT_TRUE(tap->keyboardsHeld());
    ASSERT_TRUE(run("setxkbmap de"));
    tap->releaseKeyboard(0);
    ASSERT_TRUE(waitUntil([&] { return !tap->keyboardsHeld(); }, 5s));
    // German has y and z the other way round from US.
    user->type("yzyz\n");
    EXPECT_EQ(terminal.line(), "yzyz");
    ASSERT_TRUE(run("setxkbmap us"));
}

// Finding out whether the user still holds a modifier as the hold ends
// must not let go of their keyboard: what they type while the held keys are
// being posted again still waits for those, their Shift going up included,
// so the last held capitals stay capitals.
TEST_F(X11KeyTapTest, KeysTypedWhileTheHeldOnesArePostedAgainFollowThem)
{
    auto user = UserKeyboard::open();
    ASSERT_TRUE(user);
    startTap();
    Terminal terminal("posting-again");
    ASSERT_TRUE(terminal.ready);
    user->press(XK_Shift_L);
    user->sync();
    tap->holdKeyboard();
    {
        engine::KeyPoster poster(*keys, 0);
        poster.type("12", 20);
    }
    std::string held;
    for (int i = 0; i < 3; ++i) {
        held += "abcdefghijklmnopqrstuvwxyz";
    }
    user->type(held);
    tap->releaseKeyboard(keys->lastMark());
    // The first of them is posted again: the rest are on their way.
    ASSERT_TRUE(waitUntil([&] { return !typedByUser().empty(); }, 5s, 1ms));
    user->release(XK_Shift_L);
    user->type("z");
    ASSERT_TRUE(waitUntil([&] { return !tap->keyboardsHeld(); }, 5s));
    user->type("\n");
    std::string capitals;
    for (const char c : held) {
        capitals += static_cast<char>(c - 'a' + 'A');
    }
    EXPECT_EQ(terminal.line(), "12" + capitals + "z");
}

// Keys typed so soon after the expansion key that the server queues them
// behind it (the keyboard waits for the handler's answer) are held too,
// Return among them, and the handler sees each of them once: when they are
// posted again after our burst.
TEST_F(X11KeyTapTest, KeysQueuedBehindTheHeldKeyWaitToo)
{
    Terminal terminal("right-after");
    ASSERT_TRUE(terminal.ready);
    auto user = UserKeyboard::open();
    ASSERT_TRUE(user);
    startTap();
    holdOnTab = true;
    user->type("\tz\n");
    ASSERT_TRUE(waitUntil([&] { return tap->holding(); }, 5s));
    holdOnTab = false;
    insertOurs("12");
    EXPECT_EQ(typedByUser(), "\t") << "keys still held were handled";
    tap->releaseKeyboard(keys->lastMark());
    EXPECT_EQ(terminal.line(), "12z");
    EXPECT_TRUE(waitUntil([&] { return typedByUser() == "\tz\r"; }, 5s)) << typedByUser();
}

// The expansion key is over once the hold has taken it with what was
// queued behind it, though its answer may still be on its way: that answer
// must not end the grab a held key of the insertion began meanwhile, or the
// key is lost ("HelloWorld" for "Hello World"). The insertion starts as the
// application's does, as soon as the listener has seen what came before it.
TEST_F(X11KeyTapTest, ATakenExpansionKeysLateAnswerLosesNoKeyOfTheInsertion)
{
    Terminal terminal("late-answer");
    ASSERT_TRUE(terminal.ready);
    auto user = UserKeyboard::open();
    ASSERT_TRUE(user);
    startTap();
    keys->expectFocus(std::stoull(*terminal.window));
    std::string inserted;
    for (int round = 0; round < 20; ++round) {
        tabHeld = false;
        holdOnTab = true;
        user->tap(XK_Tab);
        user->sync();
        ASSERT_TRUE(waitUntil([&] { return tabHeld.load(); }, 5s, 0ms));
        holdOnTab = false;
        ASSERT_TRUE(tap->waitForMark(keys->markBurst(), 5s));
        insertOurs("Hello World");
        inserted += "Hello World";
        tap->releaseKeyboard(keys->lastMark());
        ASSERT_TRUE(waitUntil([&] { return !tap->keyboardsHeld(); }, 5s));
    }
    user->type("\n");
    EXPECT_EQ(terminal.line(), inserted);
    EXPECT_EQ(tap->recoveryCount(), 0);
}

// Another program's keys (xdotool, an on-screen keyboard) come through the
// shared XTEST keyboard, which is never held: those the server queued
// behind the held key go on at once, as the ones it sends later do, so they
// keep their order. The user's own key queued with them waits.
TEST_F(X11KeyTapTest, AnotherProgramsKeysQueuedBehindTheHeldKeyAreNotHeld)
{
    Terminal terminal("other-program");
    ASSERT_TRUE(terminal.ready);
    auto user = UserKeyboard::open();
    ASSERT_TRUE(user);
    auto other = platform::X11KeyInjector::open(nullptr, nullptr);
    ASSERT_TRUE(other);
    startTap();
    holdOnTab = true;
    slowTab = true;
    user->tap(XK_Tab);
    user->sync();
    ASSERT_TRUE(waitUntil([&] { return tabWaiting.load(); }, 5s));
    typeThrough(*other, "ab");
    user->tap(XK_z);
    user->sync();
    slowTab = false;
    ASSERT_TRUE(waitUntil([&] { return tap->holding(); }, 5s));
    holdOnTab = false;
    // They go on at once, not after the insertion.
    EXPECT_TRUE(waitUntil([&] { return typedByUser() == "\tab"; }, 5s)) << typedByUser();
    typeThrough(*other, "c");
    insertOurs("12");
    tap->releaseKeyboard(keys->lastMark());
    ASSERT_TRUE(waitUntil([&] { return !tap->keyboardsHeld(); }, 5s));
    user->type("\n");
    EXPECT_EQ(terminal.line(), "abc12z");
    EXPECT_TRUE(waitUntil([&] { return typedByUser() == "\tabcz\r"; }, 5s)) << typedByUser();
}

// The key that ends an abbreviation goes on to the window (the insertion
// deletes it with the abbreviation) and begins a hold, typed on the user's
// keyboard or by another program (xdotool, an on-screen keyboard): the
// keyboard is not left frozen behind it, so the insertion and what is typed
// next go in.
TEST_F(X11KeyTapTest, AHeldKeyThatGoesOnAndBeginsAHoldLeavesTheKeyboardFree)
{
    auto user = UserKeyboard::open();
    ASSERT_TRUE(user);
    auto other = platform::X11KeyInjector::open(nullptr, nullptr);
    ASSERT_TRUE(other);
    startTap();
    swallowTab = false;
    for (const bool byOtherProgram : {false, true}) {
        SCOPED_TRACE(byOtherProgram ? "another program's keys" : "the user's keyboard");
        Terminal terminal(byOtherProgram ? "passes-other" : "passes-user");
        ASSERT_TRUE(terminal.ready);
        holdOnTab = true;
        if (byOtherProgram) {
            typeThrough(*other, "ab\t");
        } else {
            user->type("ab\t");
        }
        ASSERT_TRUE(waitUntil([&] { return tap->holding(); }, 5s));
        holdOnTab = false;
        insertOurs("12");
        tap->releaseKeyboard(keys->lastMark());
        ASSERT_TRUE(waitUntil([&] { return !tap->keyboardsHeld(); }, 5s));
        if (byOtherProgram) {
            typeThrough(*other, "c\n");
        } else {
            user->type("c\n");
        }
        EXPECT_EQ(terminal.line(), "ab\t12c");
    }
    EXPECT_EQ(tap->recoveryCount(), 0);
}

// A key posted again that ends an abbreviation holds the keyboards again
// (the handler asks, as for the user's own key): what was typed after it
// waits for that insertion too.
TEST_F(X11KeyTapTest, AKeyPostedAgainThatEndsAnAbbreviationHoldsTheRest)
{
    auto user = UserKeyboard::open();
    ASSERT_TRUE(user);
    startTap();
    // Swallowed, or passed on to the window (deleted with the abbreviation).
    for (const bool swallow : {true, false}) {
        SCOPED_TRACE(swallow ? "swallowed" : "passed on");
        Terminal terminal(swallow ? "again-swallowed" : "again-passed");
        ASSERT_TRUE(terminal.ready);
        swallowTab = swallow;
        holdOnTab = true;
        seen.clear();
        tap->holdKeyboard();
        user->type("a\tb");
        tap->releaseKeyboard(keys->lastMark());
        // The Tab holds again: "b" waits.
        ASSERT_TRUE(waitUntil([&] { return typedByUser() == "a\t" && tap->holding(); }, 5s)) << typedByUser();
        {
            engine::KeyPoster poster(*keys, 0);
            poster.type("XY", 20);
        }
        tap->releaseKeyboard(keys->lastMark());
        ASSERT_TRUE(waitUntil([&] { return !tap->keyboardsHeld() && typedByUser() == "a\tb"; }, 5s)) << typedByUser();
        holdOnTab = false;
        user->type("\n");
        EXPECT_EQ(terminal.line(), swallow ? "aXYb" : "a\tXYb");
    }
}

// An insertion that takes longer than holdLimit (2,000 characters on a busy
// machine): the hold lasts while its keys keep coming, so the key the user
// typed at its start still follows the last of them.
TEST_F(X11KeyTapTest, AHoldLastsWhileTheInsertionsKeysKeepComing)
{
    Terminal terminal("long-insertion");
    ASSERT_TRUE(terminal.ready);
    auto user = UserKeyboard::open();
    ASSERT_TRUE(user);
    startTap();
    tap->holdKeyboard();
    ASSERT_TRUE(tap->holding());
    user->type("z");
    std::string posted;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < platform::X11KeyTap::holdLimit + 1s) {
        {
            engine::KeyPoster poster(*keys, 0);
            poster.type("1", 20);
        }
        posted += "1";
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_TRUE(tap->holding()) << "let go of in the middle of the insertion";
    tap->releaseKeyboard(keys->lastMark());
    ASSERT_TRUE(waitUntil([&] { return !tap->keyboardsHeld(); }, 5s));
    user->type("\n");
    EXPECT_EQ(terminal.line(), posted + "z");
}

// Nobody lets go (an insertion that never ends): the keys go on by
// themselves once the hold has lasted its longest.
TEST_F(X11KeyTapTest, AHoldNobodyEndsLetsGoByItself)
{
    Terminal terminal("forgotten");
    ASSERT_TRUE(terminal.ready);
    auto user = UserKeyboard::open();
    ASSERT_TRUE(user);
    startTap();
    tap->holdKeyboard();
    ASSERT_TRUE(tap->holding());
    const auto start = std::chrono::steady_clock::now();
    user->type("q\n");
    EXPECT_EQ(terminal.line(platform::X11KeyTap::holdLimit + 10s), "q");
    EXPECT_GE(std::chrono::steady_clock::now() - start, platform::X11KeyTap::holdLimit);
    std::lock_guard guard(seen.lock);
    EXPECT_TRUE(std::any_of(seen.status.begin(), seen.status.end(), [](const std::string& line) {
        return line.find("the longest a hold lasts") != std::string::npos;
    }));
}

// The X server goes away under the tap (a crashed or restarted session): the
// tap says it no longer runs, so the controller's recovery can take over. A
// server of the test's own, so the desktop's stays up.
TEST(X11KeyTapConnection, ReportsALostConnection)
{
    // As in typlark: a write to the closed connection fails, no signal.
    std::signal(SIGPIPE, SIG_IGN);
    PrivateXServer server("keytap-lost");
    const std::string display = server.display();
    ASSERT_FALSE(display.empty()) << "no X server of our own";

    Seen seen;
    platform::X11KeyTap tap(display, {});
    tap.setHandler([](const platform::KeyEvent&) { return platform::KeyDecision::pass; });
    tap.setOnStarted([&seen](bool running, platform::KeyTap::Mode mode) {
        if (running) {
            ++seen.started;
        }
        seen.running = running;
        seen.mode = mode;
    });
    tap.start();
    ASSERT_TRUE(waitUntil([&] { return tap.isRunning() && seen.running; }, 10s));
    // In the middle of an insertion.
    tap.holdKeyboard();

    server.stop();
    EXPECT_TRUE(waitUntil([&] { return !tap.isRunning(); }, 10s)) << "the tap still says it runs";
    EXPECT_TRUE(waitUntil([&] { return !seen.running; }, 10s)) << "the loss was not reported";
    EXPECT_EQ(seen.started.load(), 1);
    tap.stop();
}
