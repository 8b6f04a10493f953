// SPDX-License-Identifier: GPL-3.0-or-later
// Keys the user types while an expansion goes in, through the real typlark
// on the test desktop, typed on the user's own keyboard (not the XTEST one
// typlark types through), in each kind of target: xterm with cat, bash
// readline in xterm, a GTK entry and text view, a Qt line edit and
// plain-text edit.
//  - a key typed 0 to 500 ms after Tab, with a short and a 2,000-character
//    snippet, with and without Shift held for it: the snippet arrives
//    exact, with the key after it;
//  - 5,000 characters typed at 35 ms and at 8 ms a key with abbreviations
//    mixed in: every character arrives, in order.
// Each target runs in a throw-away desktop of its own, with a window manager
// (openbox) or without one (TYPLARK_DESKTOP_WM=none), so the targets run
// side by side. Every test run types the table (seconds per target); the
// streams take minutes per target and run on request:
//   TYPLARK_TEST_TYPING_FULL=1 ctest -R app_expansion_typing_during_insertion

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include "DesktopHarness.h"
#include "RunningTyplark.h"
#include "TargetWindow.h"
#include "TestLibrary.h"
#include "UserKeyboard.h"

using namespace typlark;
using namespace typlark::test;
using namespace std::chrono_literals;

namespace {

const std::string shortSnippet = "Best wishes, Ada.";

// Digits and punctuation, so a Shift that leaks into it shows.
std::string longSnippet()
{
    const std::string sentence = "The quick brown fox jumps over the lazy dog; 0123456789. ";
    std::string text;
    while (text.size() < 2000) {
        text += sentence;
    }
    text.resize(2000);
    return text;
}

struct Target {
    std::string name;
    std::vector<std::string> command; // TITLE and OUTPUT are replaced
    // A terminal: what is typed reaches the file only as a whole line
    // (readline), or as raw bytes with BackSpace as DEL (cat).
    bool terminal = false;
    // The file holds the lines read so far, each ending in a newline.
    bool linesOnly = false;
};

// The streams too.
bool fullTable()
{
    return std::getenv("TYPLARK_TEST_TYPING_FULL") != nullptr;
}

void PrintTo(const Target& target, std::ostream* out)
{
    *out << target.name;
}

std::vector<Target> targets()
{
    return {
        // The terminal passes every byte on as it comes; the test applies
        // the DELs of BackSpace itself.
        {"xterm_cat",
         {"xterm", "-title", "TITLE", "-u8", "-e", "/bin/sh", TYPLARK_SUPPORT_SCRIPTS "/targets/raw_cat.sh", "OUTPUT"},
         true},
        {"readline",
         {"xterm", "-title", "TITLE", "-u8", "-e", "/bin/bash", TYPLARK_SUPPORT_SCRIPTS "/targets/readline_lines.sh",
          "OUTPUT"},
         true,
         true},
        {"gtk_entry", {"/usr/bin/python3", TYPLARK_GTK_TARGET, "TITLE", "OUTPUT"}},
        {"gtk_view", {"/usr/bin/python3", TYPLARK_GTK_TARGET, "TITLE", "OUTPUT", "textview"}},
        {"qt_line", {TYPLARK_QT_TARGET, "TITLE", "OUTPUT"}},
        {"qt_plain", {TYPLARK_QT_TARGET, "TITLE", "OUTPUT", "plain"}},
    };
}

void makeLibrary(const std::string& root)
{
    EXPECT_TRUE(TestLibrary().snippet("sig", shortSnippet).snippet("long", longSnippet()).inUse().write(root));
}

// The field's text; a raw terminal's bytes with each DEL taking back the
// character before it.
std::string shown(const std::string& raw)
{
    std::string text;
    for (const char c : raw) {
        if (c == '\x7f' || c == '\b') {
            while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) {
                text.pop_back();
            }
            if (!text.empty() && text.back() != '\r') {
                text.pop_back();
            }
        } else {
            text += c;
        }
    }
    return text;
}

// Where two texts first differ, for a failure message.
std::string firstDifference(const std::string& expected, const std::string& actual)
{
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) {
        ++at;
    }
    const auto around = [at](const std::string& text) {
        const auto from = at < 20 ? 0 : at - 20;
        return "\"" + text.substr(from, 60) + "\"";
    };
    return "first difference at " + std::to_string(at) + " of " + std::to_string(expected.size()) + "/"
        + std::to_string(actual.size()) + ": expected " + around(expected) + ", got " + around(actual);
}

// The desktop's window manager (openbox unless TYPLARK_DESKTOP_WM says
// "none"), once it has come up.
class WindowManager {
public:
    WindowManager()
    {
        const char* wanted = std::getenv("TYPLARK_DESKTOP_WM");
        wants = !(wanted && std::string(wanted) == "none");
        ready = waitUntil([&] { return present() == wants; }, 20s);
    }
    static bool present()
    {
        const auto out = run("xprop -root _NET_SUPPORTING_WM_CHECK", 5).value_or("");
        return out.find("window id #") != std::string::npos;
    }
    bool wants = true;
    bool ready = false;
};

class TypingDuringInsertion : public ::testing::TestWithParam<Target> {
protected:
    static void SetUpTestSuite()
    {
        if (!std::getenv("DISPLAY")) {
            return;
        }
        windowManager = std::make_unique<WindowManager>();
        typlark = std::make_unique<RunningTyplark>(TYPLARK_EXECUTABLE, "typing-during-insertion");
        makeLibrary(typlark->root());
        typlark->start();
    }
    static void TearDownTestSuite()
    {
        typlark.reset();
        windowManager.reset();
    }

    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "needs the test desktop (scripts/test-desktop.sh)";
        }
        ASSERT_TRUE(windowManager->ready)
            << (windowManager->wants ? "no window manager came up" : "a window manager runs");
        ASSERT_TRUE(typlark->ready()) << "typlark never started its keyboard listener:\n" << typlark->log();
        user = UserKeyboard::open();
        ASSERT_TRUE(user) << "the test display has no keyboard of its own";
        const auto& target = GetParam();
        window = std::make_unique<TargetWindow>(target.name, target.command, scratchDir("typing-" + target.name),
                                                "typlark-typing");
        ASSERT_TRUE(window->focused) << window->title << " never got keyboard focus";
        // On a slow start typlark shows its permission window (the
        // accessibility bus answered late); mapped late, it may have taken
        // the focus from the target.
        if (typlark->count("permission window shown") > 0) {
            ASSERT_TRUE(focusWindow(*window->window));
        }
    }

    static std::size_t inserted() { return typlark->count("\"outcome\":\"inserted\""); }

    // The end of typlark's flight log, for a failure message.
    static std::string logTail(std::size_t lines = 30)
    {
        const auto log = typlark->log();
        auto at = log.size();
        for (std::size_t n = 0; n <= lines && at > 0; ++n) {
            at = log.rfind('\n', at - 1);
            if (at == std::string::npos) {
                return log;
            }
        }
        return log.substr(at + 1);
    }

    // What the target shows now: the field's text, the terminal's lines.
    std::string text() const { return shown(readFile(window->output).value_or("")); }

    // The target's text once it ends with `expected` (a terminal: as its
    // last line), or what it was at the time limit.
    std::string waitForEnding(const std::string& expected, std::chrono::milliseconds limit) const
    {
        std::string last;
        waitUntil(
            [&] {
                last = current();
                return last == expected;
            },
            limit, 20ms);
        return last;
    }

    // The part of the text the current row or stream typed.
    std::string current() const
    {
        auto all = text();
        const auto& target = GetParam();
        if (target.linesOnly) {
            // The first line completed since the fresh start.
            std::size_t from = 0;
            for (std::size_t line = 0; line < m_linesBefore; ++line) {
                from = all.find('\n', from);
                if (from == std::string::npos) {
                    return "";
                }
                ++from;
            }
            const auto end = all.find('\n', from);
            return end == std::string::npos ? "" : all.substr(from, end - from);
        }
        if (target.terminal) {
            // Since the last Return (raw mode: a carriage return).
            const auto at = all.rfind('\r');
            return at == std::string::npos ? all : all.substr(at + 1);
        }
        return all;
    }

    // A fresh start: the field emptied; a terminal's line ended.
    void freshStart()
    {
        const auto& target = GetParam();
        if (!target.terminal) {
            // A field already empty gets no "clear": one still on its way
            // would empty the field again after the keys typed next.
            if (!text().empty()) {
                window->process.send("clear");
                ASSERT_TRUE(waitUntil([&] { return text().empty(); }, 10s));
            }
        } else if (target.linesOnly) {
            const auto all = text();
            m_linesBefore = static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n'));
        } else if (!text().empty()) {
            user->type("\n");
            ASSERT_TRUE(waitUntil([&] { return current().empty(); }, 10s));
        }
    }

    // Types `typed` and, for the targets that show it as it comes, waits
    // until it is there: the abbreviation must stand before Tab, as a
    // user's does.
    void typeAndSee(const std::string& typed)
    {
        user->type(typed, 3ms);
        if (!GetParam().linesOnly) {
            ASSERT_EQ(waitForEnding(typed, 10s), typed);
        }
    }

    // Ends a terminal's line so readline hands it over, a moment after the
    // last key as a person's Return comes. (Keys a few microseconds apart
    // can swap as a hold lets go: the key it took last is posted again a
    // round trip after the keyboard is free.)
    void endLine()
    {
        if (GetParam().linesOnly) {
            std::this_thread::sleep_for(30ms);
            user->type("\n");
        }
    }

    static inline std::unique_ptr<WindowManager> windowManager;
    static inline std::unique_ptr<RunningTyplark> typlark;
    std::unique_ptr<UserKeyboard> user;
    std::unique_ptr<TargetWindow> window;
    // Lines readline had handed over before the current row or stream.
    std::size_t m_linesBefore = 0;
};

struct Row {
    const char* abbreviation;
    std::chrono::milliseconds gap;
    bool shift;
};

} // namespace

// Tab, then one key `gap` later (with Shift held around it in some rows,
// from before the key to after it, as a user typing a capital does): the
// snippet arrives exact and the key right after it, whatever the insertion
// was doing when the key came.
TEST_P(TypingDuringInsertion, AKeyTypedAfterTabArrivesAfterTheExactSnippet)
{
    const auto longText = longSnippet();
    std::vector<Row> rows;
    for (const char* abbreviation : {";sig", ";long"}) {
        for (const auto gap : {0ms, 10ms, 30ms, 60ms, 100ms, 500ms}) {
            for (const bool shift : {false, true}) {
                rows.push_back({abbreviation, gap, shift});
            }
        }
    }
    for (const auto& row : rows) {
        const std::string snippet = std::string(row.abbreviation) == ";sig" ? shortSnippet : longText;
        SCOPED_TRACE(std::string(row.abbreviation) + ", a key " + std::to_string(row.gap.count()) + " ms after Tab"
                     + (row.shift ? " with Shift" : ""));
        freshStart();
        const auto before = inserted();
        typeAndSee(std::string("each ") + row.abbreviation);
        user->tap(XK_Tab);
        user->sync();
        std::this_thread::sleep_for(row.gap);
        if (row.shift) {
            user->press(XK_Shift_L);
            user->sync();
            std::this_thread::sleep_for(30ms);
            user->tap(XK_z);
            user->sync();
            std::this_thread::sleep_for(30ms);
            user->release(XK_Shift_L);
        } else {
            user->tap(XK_z);
        }
        user->sync();
        endLine();
        const auto expected = "each " + snippet + (row.shift ? "Z" : "z");
        const auto got = waitForEnding(expected, 20s);
        EXPECT_EQ(got, expected) << firstDifference(expected, got) << "\n" << logTail();
        EXPECT_TRUE(waitUntil([&] { return inserted() > before; }, 10s));
        if (HasFailure()) {
            break;
        }
    }
}

// The user moves to another window 30, 80 or 200 ms after Tab, while the
// 2,000-character snippet goes in: nothing of it (no deletion, no text, no
// paste) reaches the window that took the focus. What went in before the
// move stays; the rest is left out.
TEST_P(TypingDuringInsertion, AFocusMovedDuringALongInsertionTakesNothingOfIt)
{
    TargetWindow other("other", {"/usr/bin/python3", TYPLARK_GTK_TARGET, "TITLE", "OUTPUT"},
                       scratchDir("typing-other-" + GetParam().name), "typlark-other");
    ASSERT_TRUE(other.window && other.focused) << other.title;
    for (const auto gap : {30ms, 80ms, 200ms}) {
        SCOPED_TRACE("focus moved " + std::to_string(gap.count()) + " ms after Tab");
        ASSERT_TRUE(focusWindow(*window->window));
        freshStart();
        const auto runs = typlark->count("\"label\":\"long\"");
        typeAndSee("each ;long");
        user->tap(XK_Tab);
        user->sync();
        std::this_thread::sleep_for(gap);
        ASSERT_TRUE(focusWindow(*other.window));
        ASSERT_TRUE(waitUntil([&] { return typlark->count("\"label\":\"long\"") > runs; }, 60s)) << "no run recorded\n"
                                                                                                 << logTail();
        // Anything on its way to the other window has arrived by now: a
        // key of the user's own lands after it.
        user->tap(XK_z);
        user->sync();
        EXPECT_EQ(other.waitForText("z", 10s), "z") << logTail();
        other.process.send("clear");
        ASSERT_TRUE(waitUntil([&] { return readFile(other.output).value_or("?").empty(); }, 10s));
        if (HasFailure()) {
            break;
        }
    }
    ASSERT_TRUE(focusWindow(*window->window));
}

// A fast typist's 5,000 characters with abbreviations mixed in, at 35 ms
// and at 8 ms a key: every character arrives, in order, each abbreviation
// replaced by its snippet.
TEST_P(TypingDuringInsertion, AFastTypistsTextArrivesWhole)
{
    const std::vector<std::string> words = {"alpha", "bravo", "charlie", "delta",  "echo", "foxtrot",
                                            "golf",  "hotel", "india",   "juliet", "kilo", "lima"};
    // Minutes of typing per target: on request only.
    if (!fullTable()) {
        GTEST_SKIP() << "set TYPLARK_TEST_TYPING_FULL=1 to type the 5,000-character streams";
    }
    // At 35 ms the text takes three minutes to type: typed with a window
    // manager only.
    // A fast typist rolls keys: the next one goes down before the last
    // one is up (the space after Tab among them).
    std::vector<std::pair<std::chrono::milliseconds, bool>> gaps = {{8ms, false}, {8ms, true}};
    if (windowManager->wants) {
        gaps.insert(gaps.begin(), {35ms, false});
    }
    for (const auto& [gap, rolled] : gaps) {
        SCOPED_TRACE(std::to_string(gap.count()) + " ms a key" + (rolled ? ", rolled" : ""));
        freshStart();
        std::string typed;
        std::string expected;
        for (std::size_t i = 0; typed.size() < 5000; ++i) {
            const auto& word = words[(i * 7) % words.size()];
            typed += word;
            expected += word;
            if (i % 9 == 8) {
                // Mid-sentence: an abbreviation and Tab, typing on after it.
                typed += " ;sig\t";
                expected += " " + shortSnippet;
            }
            typed += " ";
            expected += " ";
        }
        const auto before = inserted();
        const auto start = std::chrono::steady_clock::now();
        if (rolled) {
            user->typeRolled(typed, gap);
        } else {
            user->type(typed, gap);
        }
        endLine();
        const auto typedFor = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const auto got = waitForEnding(expected, 60s);
        EXPECT_EQ(got, expected) << firstDifference(expected, got) << "\n" << logTail(60);
        const auto expansions = inserted() - before;
        std::size_t abbreviations = 0;
        for (auto at = typed.find(";sig"); at != std::string::npos; at = typed.find(";sig", at + 1)) {
            ++abbreviations;
        }
        EXPECT_EQ(expansions, abbreviations);
        std::cout << GetParam().name << ": " << typed.size() << " characters in " << typedFor << " s, " << expansions
                  << " expansions" << std::endl;
        if (HasFailure()) {
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, TypingDuringInsertion, ::testing::ValuesIn(targets()),
                         [](const auto& info) { return info.param.name; });
