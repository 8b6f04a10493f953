// SPDX-License-Identifier: GPL-3.0-or-later
// Unicode snippets through the real typlark on the test desktop, with key
// events forced: accents, arrows, emoji with joiners and flags, Greek,
// Cyrillic and CJK, at 17, 200 and 2,000 characters (far more characters
// the layout lacks than there are spare keys), into xterm (`cat` in raw
// mode, and a line read through bash's readline; what xterm cannot be shown
// to have read goes in through its primary selection), a GTK entry and a
// Qt field; also with Caps Lock on and on the German layout. And a long
// insertion whose window loses focus midway: nothing goes into the window
// that took it, and the flight log says why the rest was left out.
//   scripts/test-desktop.sh ctest -R app_expansion_unicode
// TYPLARK_UNICODE_REPEAT sets how often each row runs (default once: the
// 2,000 characters take long in GTK and Qt on a loaded machine; run ten while
// changing the injector).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "DesktopHarness.h"
#include "KeyboardState.h"
#include "RunningTyplark.h"
#include "TargetWindow.h"
#include "TestLibrary.h"
#include "core/Unicode.h"
#include "platform/linux/X11KeyInjector.h"

using namespace typlark;
using namespace typlark::test;
using namespace std::chrono_literals;

namespace {

// One character of the Basic Multilingual Plane.
std::string utf8(char32_t c)
{
    return core::unicode::fromUtf16(std::u16string(1, static_cast<char16_t>(c)));
}

// `length` user-perceived characters: the accents, arrow, emoji (a ZWJ
// sequence and a flag), Greek and Cyrillic first, then CJK and Hangul drawn
// from 400 characters the way prose uses them (a few often, most rarely).
std::string unicodeText(int length)
{
    static const std::vector<std::string> opening = [] {
        std::vector<std::string> out;
        for (const char* g : {"C",
                              "a",
                              "f",
                              "\u00e9",
                              " ",
                              "n",
                              "a",
                              "\u00ef",
                              "v",
                              "e",
                              " ",
                              "f",
                              "a",
                              "\u00e7",
                              "a",
                              "d",
                              "e",
                              " ",
                              "\u2192",
                              " ",
                              "\U0001F469\u200D\U0001F4BB",
                              " ",
                              "\U0001F1E9\U0001F1EA",
                              " ",
                              "\u03A9",
                              "\u03BC",
                              "\u03AD",
                              "\u03B3",
                              "\u03B1",
                              " ",
                              "\u041F",
                              "\u0440",
                              "\u0438",
                              "\u0432",
                              "\u0435",
                              "\u0442",
                              " "}) {
            out.emplace_back(g);
        }
        return out;
    }();
    std::string text;
    std::uint32_t seed = 12345;
    for (int i = 0; i < length; ++i) {
        if (static_cast<std::size_t>(i) < opening.size()) {
            text += opening[static_cast<std::size_t>(i)];
            continue;
        }
        if (i % 12 == 11) {
            text += ' ';
            continue;
        }
        seed = seed * 1103515245u + 12345u;
        const double u = static_cast<double>((seed >> 8) & 0xffff) / 65536.0;
        const auto pick = static_cast<char32_t>(400 * u * u * u);
        text += utf8(pick % 5 == 4 ? 0xac00 + pick * 11 : 0x4e00 + pick * 37);
    }
    return text;
}

const std::vector<int> lengths = {17, 200, 2000};

std::string abbreviation(int length)
{
    return "u" + std::to_string(length);
}

struct Target {
    std::string name;
    std::vector<std::string> command; // TITLE and OUTPUT are replaced
    // How the text shows: the window's text; a line the test ends once the
    // text is in; or every byte as the terminal sends it (the abbreviation,
    // one DEL for each of its characters, the text).
    enum class Output { text, line, bytes } output;
    // The application id key events are forced for.
    std::string appID;
};

void PrintTo(const Target& target, std::ostream* out)
{
    *out << target.name;
}

// xterm running `cat` in raw mode, appending every byte to OUTPUT as it
// comes.
std::vector<std::string> rawTerminal()
{
    return {"xterm", "-title",  "TITLE", "-u8",
            "-e",    "/bin/sh", "-c",    "stty raw -echo; printf ready > \"$0.focus\"; exec cat >> \"$0\"",
            "OUTPUT"};
}

std::vector<Target> targets()
{
    return {
        {"cat", rawTerminal(), Target::Output::bytes, "debian-xterm"},
        {"readline",
         {"xterm", "-title", "TITLE", "-u8", "-e", TYPLARK_XTERM_READLINE_TARGET, "OUTPUT"},
         Target::Output::line,
         "debian-xterm"},
        {"gtk", {"/usr/bin/python3", TYPLARK_GTK_TARGET, "TITLE", "OUTPUT"}, Target::Output::text, "gtk_entry.py"},
        {"qt", {TYPLARK_QT_TARGET, "TITLE", "OUTPUT"}, Target::Output::text, "typlark_qt_target"},
    };
}

int repeats()
{
    const char* value = std::getenv("TYPLARK_UNICODE_REPEAT");
    return value ? std::max(1, std::atoi(value)) : 1;
}

// Snippet ids by abbreviation.
std::map<std::string, std::string>& snippetIDs()
{
    static std::map<std::string, std::string> ids;
    return ids;
}

void makeLibrary(const std::string& root)
{
    TestLibrary library;
    library.group("Unicode");
    for (const int length : lengths) {
        // Typed with Caps Lock on, the abbreviation comes in capitals.
        library.snippet(abbreviation(length), unicodeText(length)).caseMode(core::CaseMode::ignore);
        snippetIDs()[abbreviation(length)] = library.id(abbreviation(length));
    }
    EXPECT_TRUE(library.inUse()
                    .settings([](core::Settings& s) {
                        for (const auto& target : targets()) {
                            s.injectionOverrides[target.appID] = core::InjectionChoice::keyEvents;
                        }
                    })
                    .write(root));
}

enum class Keyboard { plain, capsLock, german };

class UnicodeEndToEnd : public ::testing::TestWithParam<Target> {
protected:
    static void SetUpTestSuite()
    {
        if (std::getenv("DISPLAY")) {
            typlark = std::make_unique<RunningTyplark>(TYPLARK_EXECUTABLE, "unicode-library");
            makeLibrary(typlark->root());
            typlark->start();
        }
    }
    static void TearDownTestSuite() { typlark.reset(); }

    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "needs the test desktop (scripts/test-desktop.sh)";
        }
        ASSERT_TRUE(typlark->ready()) << "typlark never started its keyboard listener:\n" << typlark->log();
        user = platform::X11KeyInjector::open(nullptr, nullptr);
        ASSERT_TRUE(user);
    }

    // Types the abbreviation and Tab as the keyboard would: raw key presses
    // 20 ms apart (no typing tool's own Caps Lock handling).
    static void expand(const std::string& abbreviation)
    {
        std::string keys = "semicolon";
        for (const char c : abbreviation) {
            keys += std::string(" ") + c;
        }
        ASSERT_TRUE(run("xdotool key --delay 20 " + keys + " Tab"));
    }

    // The expansion records of a snippet in the flight log, oldest first.
    static std::vector<nlohmann::json> expansionsOf(const std::string& abbreviation)
    {
        std::vector<nlohmann::json> out;
        std::istringstream lines(typlark->log());
        std::string line;
        const auto& id = snippetIDs().at(abbreviation);
        while (std::getline(lines, line)) {
            const auto entry = nlohmann::json::parse(line, nullptr, false);
            if (entry.is_object() && entry.value("snippetID", "") == id) {
                out.push_back(entry);
            }
        }
        return out;
    }
    static std::string lastRecord(const std::string& abbreviation)
    {
        const auto records = expansionsOf(abbreviation);
        return records.empty() ? "no expansion recorded" : records.back().dump();
    }

    // Each row `repeats()` times, each time into a fresh window; the text
    // must come out exactly.
    void typeEveryLength(Keyboard keyboard)
    {
        const auto& target = GetParam();
        for (const int length : lengths) {
            const auto expected = unicodeText(length);
            for (int round = 0; round < repeats(); ++round) {
                SCOPED_TRACE(::testing::Message() << target.name << " " << length << " chars, round " << round);
                TargetWindow window(target.name, target.command, scratchDir("unicode-" + target.name),
                                    "unicode-" + std::to_string(length) + "-" + std::to_string(round));
                ASSERT_TRUE(window.window && window.focused) << window.title;
                std::unique_ptr<CapsLockOn> caps;
                if (keyboard == Keyboard::capsLock) {
                    caps = std::make_unique<CapsLockOn>(*user);
                    ASSERT_TRUE(caps->on);
                }
                const auto typed = abbreviation(length);
                const auto before = expansionsOf(typed).size();
                expand(typed);
                if (target.output == Target::Output::line) {
                    ASSERT_TRUE(waitUntil([&] { return expansionsOf(typed).size() > before; }, 180s))
                        << "no expansion recorded";
                    ASSERT_TRUE(run("xdotool key Return"));
                }
                if (target.output == Target::Output::bytes) {
                    // ";" and the abbreviation, a DEL for each, then the text.
                    const auto typedBytes = 2 * (typed.size() + 1);
                    std::string got;
                    waitUntil(
                        [&] {
                            got = readFile(window.output).value_or("");
                            return got.size() >= typedBytes && got.substr(typedBytes) == expected;
                        },
                        180s);
                    EXPECT_EQ(got.size() >= typedBytes ? got.substr(typedBytes) : got, expected) << lastRecord(typed);
                    EXPECT_EQ(got.substr(typed.size() + 1, typed.size() + 1), std::string(typed.size() + 1, '\x7f'));
                    continue;
                }
                EXPECT_EQ(window.waitForText(expected, 180s), expected) << lastRecord(typed);
                if (caps) {
                    EXPECT_TRUE(user->capsLockOn()) << "Caps Lock is back as the user left it";
                }
            }
        }
    }

    static inline std::unique_ptr<RunningTyplark> typlark;
    std::unique_ptr<platform::X11KeyInjector> user;
};

class FocusMovesEndToEnd : public UnicodeEndToEnd { };

} // namespace

// The user clicks into another window while a long text goes into a GTK
// entry: the rest is left out, nothing lands in the new window (a terminal
// that shows every byte as it comes), and the flight log says why.
TEST_F(FocusMovesEndToEnd, NothingGoesIntoTheWindowThatTookFocus)
{
    const auto folder = scratchDir("unicode-focus");
    TargetWindow other("raw", rawTerminal(), folder, "unicode-other");
    ASSERT_TRUE(other.window && other.focused) << other.title;
    TargetWindow entry("gtk", {"/usr/bin/python3", TYPLARK_GTK_TARGET, "TITLE", "OUTPUT"}, folder, "unicode-entry");
    ASSERT_TRUE(entry.window && entry.focused) << entry.title;

    const auto text = unicodeText(2000);
    const auto before = expansionsOf("u2000").size();
    expand("u2000");
    // Some of the text is in: the insertion is under way.
    ASSERT_TRUE(waitUntil([&] { return readFile(entry.output).value_or("").size() > 300; }, 30s))
        << lastRecord("u2000");
    ASSERT_TRUE(focusWindow(*other.window));
    ASSERT_TRUE(waitUntil([&] { return expansionsOf("u2000").size() > before; }, 180s)) << "no expansion recorded";
    const auto record = expansionsOf("u2000").back();
    EXPECT_EQ(record.value("outcome", ""), "failed") << record.dump();
    EXPECT_EQ(record.value("reason", ""), "KeyEvents: keyboard focus moved to another window; the rest was left out")
        << record.dump();
    EXPECT_LT(readFile(entry.output).value_or("").size(), text.size());
    // A key of the user's own after it all: the terminal holds that alone.
    ASSERT_TRUE(run("xdotool key z"));
    EXPECT_EQ(other.waitForText("z"), "z");
}

TEST_P(UnicodeEndToEnd, ComesOutExactly)
{
    typeEveryLength(Keyboard::plain);
}

TEST_P(UnicodeEndToEnd, ComesOutExactlyWithCapsLockOn)
{
    typeEveryLength(Keyboard::capsLock);
}

TEST_P(UnicodeEndToEnd, ComesOutExactlyOnTheGermanLayout)
{
    GermanLayout german;
    ASSERT_TRUE(german.set);
    typeEveryLength(Keyboard::german);
}

INSTANTIATE_TEST_SUITE_P(Targets, UnicodeEndToEnd, ::testing::ValuesIn(targets()),
                         [](const auto& info) { return info.param.name; });
