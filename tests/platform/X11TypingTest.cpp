// SPDX-License-Identifier: GPL-3.0-or-later
// Types through XTEST into real Qt, GTK 3 and xterm windows and reads the
// text back. Runs on the test desktop (scripts/test-desktop.sh).

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "DesktopHarness.h"
#include "TargetWindow.h"
#include "UserKeyboard.h"
#include "core/Clock.h"
#include "core/Unicode.h"
#include "engine/KeyEventsEngine.h"
#include "platform/linux/X11KeyInjector.h"
#include "platform/linux/XDisplay.h"

using namespace typlark;
using namespace typlark::test;
using namespace std::chrono_literals;

namespace {

const std::string sample = "H\u00e9 \u2192 \U0001F600 \u00fc \u00df \u03a9!";

// One character of the Basic Multilingual Plane.
std::string utf8(char32_t c)
{
    return core::unicode::fromUtf16(std::u16string(1, static_cast<char16_t>(c)));
}

// Far more characters the layout lacks than there are spare keys (a few
// dozen), letters and others, each used twice some way apart: the spare
// keys must take new characters mid-text, and each client reads a key with
// the keymap it holds when it reads it. GTK and Qt show when they have read
// the keys (they answer pings); xterm cannot, so nothing is typed there.
std::string manyDistinct()
{
    std::string text = "Caf\u00e9 na\u00efve fa\u00e7ade \u2192 \U0001F469\u200D\U0001F4BB \U0001F1E9\U0001F1EA ";
    for (int round = 0; round < 2; ++round) {
        for (char32_t i = 0; i < 90; ++i) {
            text += utf8(0x4e00 + i * 37);
            if (i % 3 == 0) {
                // Greek and Cyrillic letters, small and capital.
                text += utf8((i % 2 ? 0x3b1 : 0x391) + i % 17);
                text += utf8((i % 2 ? 0x430 : 0x410) + i % 31);
            }
            if (i % 10 == 9) {
                text += ' ';
            }
        }
    }
    return text;
}

struct Target {
    std::string name;
    // Command line; TITLE and OUTPUT are replaced.
    std::vector<std::string> command;
    // Text to finish the line with (the terminal reads whole lines).
    std::string lineEnd;
};

void PrintTo(const Target& target, std::ostream* out)
{
    *out << target.name;
}

std::vector<Target> targets()
{
    return {
        {"qt", {TYPLARK_QT_TARGET, "TITLE", "OUTPUT"}, ""},
        {"gtk", {"/usr/bin/python3", TYPLARK_GTK_TARGET, "TITLE", "OUTPUT"}, ""},
        {"xterm",
         {"xterm", "-title", "TITLE", "-u8", "-fa", "DejaVu Sans Mono", "-e", TYPLARK_XTERM_TARGET, "OUTPUT"},
         "\n"},
        {"readline",
         {"xterm", "-title", "TITLE", "-u8", "-fa", "DejaVu Sans Mono", "-e", TYPLARK_XTERM_READLINE_TARGET, "OUTPUT"},
         "\n"},
    };
}

// An XTEST connection of the test's own; skips without a display.
template <typename Base> class DesktopTest : public Base {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "needs the test desktop (scripts/test-desktop.sh)";
        }
        injector = platform::X11KeyInjector::open(nullptr, nullptr);
        ASSERT_TRUE(injector) << "no X display with XTEST";
    }

    core::SystemClock clock;
    std::unique_ptr<platform::X11KeyInjector> injector;
};

class TypingTest : public DesktopTest<::testing::TestWithParam<Target>> { };
class QtTypingTest : public DesktopTest<::testing::Test> { };
class SpareKeysTest : public DesktopTest<::testing::Test> { };

} // namespace

TEST_P(TypingTest, TypesAnyCharacterWhateverTheLayout)
{
    const auto& target = GetParam();
    TargetWindow window(target.name, target.command, scratchDir("typing"));
    ASSERT_TRUE(window.window) << "window " << window.title << " did not appear or take focus";
    ASSERT_TRUE(window.focused) << window.title << " never got keyboard focus";

    engine::KeyEventsEngine engine(*injector, clock, 1000, 20);
    std::optional<engine::ExpansionOutcome> outcome;
    engine.expand({"", sample, target.lineEnd, std::nullopt, 0, std::nullopt},
                  [&](engine::ExpansionOutcome o) { outcome = o; });
    ASSERT_TRUE(outcome && outcome->succeeded());
    EXPECT_EQ(window.waitForText(sample), sample);
    // The spare keys go back once the last key has been read.
    injector.reset();
}

TEST_P(TypingTest, MoreCharactersThanSpareKeysComeOutExactly)
{
    const auto& target = GetParam();
    TargetWindow window(target.name, target.command, scratchDir("typing-many"));
    ASSERT_TRUE(window.window && window.focused) << window.title;
    const auto text = manyDistinct();
    engine::KeyEventsEngine engine(*injector, clock, 0, 20);
    std::optional<engine::ExpansionOutcome> outcome;
    engine.expand({"", text, target.lineEnd, std::nullopt, 0, std::nullopt},
                  [&](engine::ExpansionOutcome o) { outcome = o; });
    ASSERT_TRUE(outcome);
    if (target.lineEnd.empty()) {
        EXPECT_TRUE(outcome->succeeded()) << outcome->reason().value_or("");
        EXPECT_EQ(window.waitForText(text, 30s), text);
        return;
    }
    EXPECT_EQ(outcome->kind(), engine::ExpansionOutcome::Kind::unsupported);
    // What the terminal holds comes out with the line's end.
    ASSERT_TRUE(injector->pressKey(platform::keysym::returnKey, 0, 0us));
    injector->endBurst();
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(window.output); }, 10s));
    EXPECT_EQ(readFile(window.output), "");
}

TEST_P(TypingTest, ReplacesTheAbbreviationAndPlacesTheCaret)
{
    const auto& target = GetParam();
    if (target.lineEnd == "\n") {
        GTEST_SKIP() << "a terminal line has no caret to check";
    }
    TargetWindow window(target.name, target.command, scratchDir("caret"));
    ASSERT_TRUE(window.window && window.focused) << window.title;

    engine::KeyEventsEngine engine(*injector, clock, 1000, 20);
    const auto expand = [&](engine::ExpansionRequest request) {
        std::optional<engine::ExpansionOutcome> outcome;
        engine.expand(request, [&](engine::ExpansionOutcome o) { outcome = o; });
        return outcome && outcome->succeeded();
    };
    ASSERT_TRUE(expand({"", "ab;sig", "", std::nullopt, 0, std::nullopt}));
    ASSERT_EQ(window.waitForText("ab;sig"), "ab;sig");
    // Replace ";sig", leave the caret two characters before the end of the
    // text, and type there.
    ASSERT_TRUE(expand({";sig", "Grüße", " ", std::nullopt, 2, std::nullopt}));
    ASSERT_TRUE(expand({"", "|", "", std::nullopt, 0, std::nullopt}));
    EXPECT_EQ(window.waitForText("abGrü|ße "), "abGrü|ße ");
}

// The keyboard listener grabs the user's keyboard while an insertion runs,
// which detaches it from the core keyboard: spare keys mapped meanwhile must
// reach it too. A key the user types next hands the core keyboard that
// keyboard's keymap, and the rest of a long insertion would come out
// without its characters off the layout.
TEST_F(SpareKeysTest, KeysMappedWhileTheUsersKeyboardIsGrabbedSurviveItsNextKey)
{
    const auto target = targets().at(2);
    TargetWindow window(target.name, target.command, scratchDir("spare-grabbed"));
    ASSERT_TRUE(window.window && window.focused) << window.title;
    auto user = UserKeyboard::open();
    ASSERT_TRUE(user);
    // Closed whichever way the test ends: the grab goes with it.
    const platform::XDisplay connection(XOpenDisplay(nullptr));
    ASSERT_TRUE(connection);
    Display* const holder = connection.get();
    const int keyboard = user->deviceId();
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_KeyPress);
    XIEventMask mask{keyboard, sizeof bits, bits};
    ASSERT_EQ(XIGrabDevice(holder, keyboard, DefaultRootWindow(holder), CurrentTime, None, XIGrabModeAsync,
                           XIGrabModeAsync, False, &mask),
              GrabSuccess);
    XSync(holder, False);

    ASSERT_TRUE(injector->typeText("→", 0us));
    injector->sync();
    XIUngrabDevice(holder, keyboard, CurrentTime);
    XSync(holder, False);
    user->type("a");
    // The same burst goes on with the keys it has mapped.
    ASSERT_TRUE(injector->typeText("→ß→", 0us));
    ASSERT_TRUE(injector->pressKey(platform::keysym::returnKey, 0, 0us));
    injector->endBurst();
    EXPECT_EQ(window.waitForText("→a→ß→"), "→a→ß→");
}

constexpr KeySym rightArrow = 0x8fd; // →
constexpr KeySym cjkSun = 0x10065e5; // 日

// What the server's keymap and keyboard show now, each time on a new
// connection (Xlib keeps the keymap it read on one).
struct ServerKeys {
    static platform::XDisplay connect() { return platform::XDisplay(XOpenDisplay(nullptr)); }
    bool mapped(KeySym sym) const
    {
        const auto display = connect();
        return display && XKeysymToKeycode(display.get(), sym) != 0;
    }
    bool down(KeySym sym) const
    {
        const auto display = connect();
        if (!display) {
            return false;
        }
        const auto code = XKeysymToKeycode(display.get(), sym);
        char keys[32] = {};
        XQueryKeymap(display.get(), keys);
        return code != 0 && (keys[code / 8] & (1 << (code % 8))) != 0;
    }
};

// Runs `body` in a child process with an injector of its own, which it
// kills (SIGKILL) when the body returns: nothing of its own is put back.
void killedAfter(const std::function<void(platform::X11KeyInjector&)>& body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        // Killed while the injector still lives.
        auto injector = platform::X11KeyInjector::open(nullptr, nullptr);
        if (injector) {
            body(*injector);
        }
        ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
}

// A run killed (kill -9) mid-insertion gives nothing back: its spare keys
// keep their characters, and a key it pressed with Shift stays down (with
// Shift) when killed inside a delayed press. The next start finds both from
// the record the run left on the server, and puts back exactly those: the
// spare key of an injector still running keeps its character.
TEST_F(SpareKeysTest, WhatAKilledRunLeftIsPutBackAtTheNextStart)
{
    const auto target = targets().front();
    TargetWindow window(target.name, target.command, scratchDir("spare-killed"));
    ASSERT_TRUE(window.window && window.focused) << window.title;
    ServerKeys server;
    // Whatever happens here, later tests get their keys up again.
    struct Release {
        ~Release() { run("xdotool keyup shift a"); }
    } release;

    // This test's injector runs on with its key mapped.
    ASSERT_TRUE(injector->typeText("\u03c9", 0us));
    injector->sync();
    killedAfter([](platform::X11KeyInjector& dying) {
        if (dying.typeText("\u2192\u65e5", 0us)) {
            dying.sync();
        }
    });
    EXPECT_EQ(window.waitForText("\u03c9\u2192\u65e5"), "\u03c9\u2192\u65e5");
    ASSERT_TRUE(server.mapped(rightArrow) && server.mapped(cjkSun)) << "the killed run left its keys mapped";

    // Killed with Shift and "A" down, the release delayed far beyond it.
    killedAfter([](platform::X11KeyInjector& dying) {
        if (dying.pressKey(XK_A, 0, 60s)) {
            std::this_thread::sleep_for(300ms);
        }
    });
    ASSERT_TRUE(server.down(XK_Shift_L)) << "the killed run left Shift down";

    auto next = platform::X11KeyInjector::open(nullptr, nullptr);
    ASSERT_TRUE(next);
    EXPECT_FALSE(server.mapped(rightArrow));
    EXPECT_FALSE(server.mapped(cjkSun));
    EXPECT_FALSE(server.down(XK_Shift_L));
    EXPECT_FALSE(server.down(XK_a));
    EXPECT_TRUE(server.mapped(XK_Greek_omega)) << "a running injector's key is left alone";
    // Both type on as before.
    ASSERT_TRUE(next->typeText("\u2192", 0us));
    next->endBurst();
    next.reset();
    ASSERT_TRUE(injector->typeText("\u03c9", 0us));
    injector->endBurst();
    std::string typed;
    EXPECT_TRUE(waitUntil(
        [&] {
            typed = readFile(window.output).value_or("");
            return typed.ends_with("\u2192\u03c9");
        },
        10s))
        << typed;
}

TEST_F(QtTypingTest, CapsLockDoesNotChangeTheTextAndStaysOn)
{
    const auto target = targets().front();
    TargetWindow window(target.name, target.command, scratchDir("capslock"));
    ASSERT_TRUE(window.window && window.focused) << window.title;
    auto observer = platform::X11KeyInjector::open(nullptr, nullptr);
    ASSERT_TRUE(observer);
    const auto capsOn = [&] { return observer->capsLockOn(); };
    // Whatever happens here, later tests on this desktop get Caps Lock off.
    struct CapsOff {
        platform::X11KeyInjector& observer;
        ~CapsOff()
        {
            if (observer.capsLockOn()) {
                run("xdotool key Caps_Lock");
            }
        }
    } capsOff{*observer};
    ASSERT_TRUE(run("xdotool key Caps_Lock"));
    ASSERT_TRUE(waitUntil(capsOn, 5s));

    engine::KeyEventsEngine engine(*injector, clock, 1000, 20);
    const std::string text = "Mixed Case \u00e9\u00c9 \u03a9\u03c9 ok";
    std::optional<engine::ExpansionOutcome> outcome;
    engine.expand({"", text, "", std::nullopt, 0, std::nullopt}, [&](engine::ExpansionOutcome o) { outcome = o; });
    EXPECT_EQ(window.waitForText(text), text);
    injector.reset();
    EXPECT_TRUE(waitUntil(capsOn, 5s)) << "Caps Lock is the user's and must be back on";
}

// Modifier keys held on the user's own keyboard when typing starts: the
// text goes in exactly as asked (no capitals from Shift, no shortcuts from
// Ctrl), and each modifier is the user's again after it, down while they
// hold it and up once they let go. Refusing to type lost the snippet.
TEST_F(QtTypingTest, ModifiersTheUserHoldsChangeNothingTypedAndStayTheirs)
{
    const auto first = targets().front();
    TargetWindow window(first.name, first.command, scratchDir("held"));
    ASSERT_TRUE(window.window && window.focused) << window.title;
    auto user = UserKeyboard::open();
    ASSERT_TRUE(user) << "the test desktop has no keyboard of its own";
    engine::KeyEventsEngine engine(*injector, clock, 1000, 20);
    const auto expand = [&](const std::string& text) {
        std::optional<engine::ExpansionOutcome> outcome;
        engine.expand({"", text, "", std::nullopt, 0, std::nullopt}, [&](engine::ExpansionOutcome o) { outcome = o; });
        return outcome.value_or(engine::ExpansionOutcome::failed("no outcome"));
    };
    constexpr UserKeyboard::KeySym shift = XK_Shift_L;
    constexpr UserKeyboard::KeySym control = XK_Control_L;

    // Shift: the user's next key is still a capital; once let go of, Shift
    // is up for their keys and ours both (a capital of ours needs it down
    // again).
    user->press(shift);
    user->sync();
    EXPECT_TRUE(expand("Best wishes, Ada.").succeeded());
    EXPECT_EQ(window.waitForText("Best wishes, Ada."), "Best wishes, Ada.");
    user->type("z");
    EXPECT_EQ(window.waitForText("Best wishes, Ada.Z"), "Best wishes, Ada.Z");
    user->release(shift);
    user->type("q");
    EXPECT_EQ(window.waitForText("Best wishes, Ada.Zq"), "Best wishes, Ada.Zq");
    EXPECT_TRUE(expand(" Ok").succeeded());
    EXPECT_EQ(window.waitForText("Best wishes, Ada.Zq Ok"), "Best wishes, Ada.Zq Ok");

    // Ctrl: no shortcut (Ctrl+A would select everything, Ctrl+V paste).
    user->press(control);
    user->sync();
    EXPECT_TRUE(expand(" av").succeeded());
    user->release(control);
    user->type("!");
    EXPECT_EQ(window.waitForText("Best wishes, Ada.Zq Ok av!"), "Best wishes, Ada.Zq Ok av!");
}

INSTANTIATE_TEST_SUITE_P(Targets, TypingTest, ::testing::ValuesIn(targets()),
                         [](const auto& info) { return info.param.name; });
