// SPDX-License-Identifier: GPL-3.0-or-later
// Races around an expansion, through the real typlark on the test desktop:
//  - keys typed right after the expansion key: in an xterm, a GTK entry and
//    a Qt field a key typed 0, 10, 30 and 60 ms after Tab ends up after the
//    snippet, and the text typed before the abbreviation is never
//    overwritten;
//  - a capital typed with Shift right after Tab: the snippet is exact,
//    the capital follows it, and Shift is left as the user leaves it;
//  - a fast typist's next abbreviation 200 ms after the first: both expand;
//  - the first paste of a run while another client (xclip) owns the
//    clipboard: it goes in quickly and pastes the snippet, not the user's
//    clipboard, which is there again afterwards.
//   scripts/test-desktop.sh ctest -R app_expansion_races_end_to_end

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <thread>

#include "DesktopHarness.h"
#include "RunningTyplark.h"
#include "TestLibrary.h"
#include "UserKeyboard.h"
#include "platform/linux/X11KeyInjector.h"

using namespace typlark;
using namespace typlark::test;
using namespace std::chrono_literals;

namespace {

const std::string snippet = "Best wishes, Ada.";
// The left Shift key's keysym.
constexpr UserKeyboard::KeySym shiftKey = 0xffe1;

struct Target {
    std::string name;
    std::vector<std::string> command; // TITLE and OUTPUT are replaced
    // Each gap gets a window of its own (a terminal cannot be cleared).
    bool oneLinePerWindow;
    // Gaps between Tab and the next key.
    std::vector<std::chrono::milliseconds> gaps = {0ms, 10ms, 30ms, 60ms};
};

void PrintTo(const Target& target, std::ostream* out)
{
    *out << target.name;
}

std::vector<Target> targets()
{
    return {
        // The terminal passes every byte on as it comes (raw mode); the test
        // applies the DELs of BackSpace itself.
        {"xterm",
         {"xterm", "-title", "TITLE", "-u8", "-e", "/bin/sh", "-c",
          "stty raw -echo; printf ready > 'OUTPUT.focus'; exec cat >> 'OUTPUT'"},
         true},
        {"gtk", {"/usr/bin/python3", TYPLARK_GTK_TARGET, "TITLE", "OUTPUT"}, false},
        {"qt", {TYPLARK_QT_TARGET, "TITLE", "OUTPUT"}, false},
    };
}

void makeLibrary(const std::string& root, const std::map<std::string, core::InjectionChoice>& overrides = {})
{
    EXPECT_TRUE(TestLibrary()
                    .snippet("bw", snippet)
                    .label("Wishes")
                    .inUse()
                    .settings([&](core::Settings& s) {
                        for (const auto& [app, choice] : overrides) {
                            s.injectionOverrides[app] = choice;
                        }
                    })
                    .write(root));
}

// A typlark on a library of its own holding ";bw".
std::unique_ptr<RunningTyplark> startTyplark(const std::string& name,
                                             const std::map<std::string, core::InjectionChoice>& overrides = {})
{
    auto typlark = std::make_unique<RunningTyplark>(TYPLARK_EXECUTABLE, name);
    makeLibrary(typlark->root(), overrides);
    typlark->start();
    return typlark;
}

// The user's keyboard: a connection of its own, not typlark's.
std::unique_ptr<platform::X11KeyInjector> userKeyboard()
{
    return platform::X11KeyInjector::open(nullptr, nullptr);
}

struct Window;

class TypingAheadEndToEnd : public ::testing::TestWithParam<Target> {
protected:
    void typeTheAbbreviation(Window& window);
    static void SetUpTestSuite()
    {
        if (std::getenv("DISPLAY")) {
            typlark = startTyplark("typing-ahead-library");
        }
    }
    static void TearDownTestSuite() { typlark.reset(); }

    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "needs the test desktop (scripts/test-desktop.sh)";
        }
        ASSERT_TRUE(typlark->ready()) << "typlark never started its keyboard listener:\n" << log();
        // Typed on the desktop's own keyboard, as a person's keys arrive:
        // another device than the one Typlark types through.
        user = UserKeyboard::open();
        ASSERT_TRUE(user) << "the test desktop has no keyboard of its own";
    }

    static std::string log() { return typlark->log(); }
    static std::size_t count(const std::string& needle) { return typlark->count(needle); }

    static inline std::unique_ptr<RunningTyplark> typlark;
    std::unique_ptr<UserKeyboard> user;
};

struct Window {
    Window(const Target& target, const std::string& dir, const std::string& suffix)
        : title("typlark-ahead-" + target.name + suffix + "-" + std::to_string(::getpid()))
        , output(dir + "/" + target.name + suffix + ".txt")
        , process([&] {
            auto command = target.command;
            for (auto& arg : command) {
                arg = arg == "TITLE" ? title : arg == "OUTPUT" ? output : arg;
                for (auto at = arg.find("'OUTPUT"); at != std::string::npos; at = arg.find("'OUTPUT")) {
                    arg.replace(at + 1, 6, output);
                }
            }
            return command;
        }())
    {
        window = waitForWindow(title, &process);
        focused = window && focusWindow(*window)
            && waitUntil([&] { return std::filesystem::exists(output + ".focus"); }, 10s);
    }
    // The field's text; a raw terminal's bytes with each DEL taking back
    // the character before it.
    std::string text() const
    {
        const auto raw = readFile(output).value_or("");
        std::string shown;
        for (const char c : raw) {
            if (c == '\x7f' || c == '\b') {
                while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80) {
                    shown.pop_back();
                }
                if (!shown.empty()) {
                    shown.pop_back();
                }
            } else {
                shown += c;
            }
        }
        return shown;
    }
    std::string waitForText(const std::string& expected, std::chrono::milliseconds limit = 10s) const
    {
        std::string last;
        waitUntil(
            [&] {
                last = text();
                return last == expected;
            },
            limit);
        return last;
    }
    std::string title;
    std::string output;
    ChildProcess process;
    std::optional<std::string> window;
    bool focused = false;
};

// The row's window: one of its own where each row needs a fresh line
// (`own` holds it), else the shared one, emptied. A field already empty
// gets no "clear": one still on its way would empty the field again after
// the row's keys are in.
Window& rowWindow(const Target& target, const std::string& dir, const std::string& suffix,
                  std::unique_ptr<Window>& shared, std::unique_ptr<Window>& own)
{
    if (target.oneLinePerWindow) {
        own = std::make_unique<Window>(target, dir, suffix);
    } else if (!shared) {
        shared = std::make_unique<Window>(target, dir, "");
    }
    Window& window = own ? *own : *shared;
    EXPECT_TRUE(window.focused) << window.title << " never got keyboard focus";
    if (!own && window.focused && !window.text().empty()) {
        window.process.send("clear");
        EXPECT_EQ(window.waitForText(""), "");
    }
    return window;
}

// "each ;bw", in the field before Tab as a user's is.
void TypingAheadEndToEnd::typeTheAbbreviation(Window& window)
{
    ASSERT_TRUE(window.focused);
    user->type("each ;bw", 2ms);
    ASSERT_EQ(window.waitForText("each ;bw"), "each ;bw") << log();
}

} // namespace

TEST_P(TypingAheadEndToEnd, AKeyTypedRightAfterTabLandsAfterTheSnippet)
{
    const auto& target = GetParam();
    const auto dir = scratchDir("typing-ahead-" + target.name);
    std::unique_ptr<Window> shared;
    for (const auto gap : target.gaps) {
        SCOPED_TRACE(std::to_string(gap.count()) + " ms after Tab");
        std::unique_ptr<Window> own;
        Window& window = rowWindow(target, dir, "-" + std::to_string(gap.count()), shared, own);
        const auto inserted = count("\"outcome\":\"inserted\"");
        ASSERT_NO_FATAL_FAILURE(typeTheAbbreviation(window));
        user->type("\t");
        std::this_thread::sleep_for(gap);
        user->type("x");
        const auto expected = "each " + snippet + "x";
        EXPECT_EQ(window.waitForText(expected), expected) << log();
        EXPECT_TRUE(waitUntil([&] { return count("\"outcome\":\"inserted\"") > inserted; }, 10s)) << log();
    }
}

// A capital typed with Shift right after Tab: it comes after the snippet,
// the snippet is typed whatever Shift does meanwhile, and Shift is not left
// down in the server (the next abbreviation came out shifted, with Shift+Tab
// after it). Shift is let go of 50 ms after it went down, or held on through
// the whole insertion.
TEST_P(TypingAheadEndToEnd, AShiftedKeyRightAfterTabLeavesShiftAsTheUserDoes)
{
    struct Case {
        std::chrono::milliseconds gap;
        std::chrono::milliseconds shiftFor;
    };
    const auto& target = GetParam();
    const auto dir = scratchDir("shift-after-tab-" + target.name);
    std::unique_ptr<Window> shared;
    for (const auto& [gap, shiftFor] :
         {Case{0ms, 50ms}, Case{10ms, 50ms}, Case{30ms, 50ms}, Case{60ms, 50ms}, Case{0ms, 1500ms}}) {
        const auto name = std::to_string(gap.count()) + "-" + std::to_string(shiftFor.count());
        SCOPED_TRACE("Shift " + std::to_string(gap.count()) + " ms after Tab, held " + std::to_string(shiftFor.count())
                     + " ms");
        std::unique_ptr<Window> own;
        Window& window = rowWindow(target, dir, "-" + name, shared, own);
        const auto inserted = count("\"outcome\":\"inserted\"");
        ASSERT_NO_FATAL_FAILURE(typeTheAbbreviation(window));
        user->type("\t");
        std::this_thread::sleep_for(gap);
        user->press(shiftKey);
        user->type("z");
        std::this_thread::sleep_for(shiftFor);
        user->release(shiftKey);
        user->sync();
        const auto first = "each " + snippet + "Z";
        EXPECT_EQ(window.waitForText(first), first) << log();
        EXPECT_TRUE(waitUntil([&] { return count("\"outcome\":\"inserted\"") > inserted; }, 10s)) << log();
        // Typed only once the first is in: any Shift left down shows.
        user->type(" ;bw", 2ms);
        ASSERT_EQ(window.waitForText(first + " ;bw"), first + " ;bw") << log();
        user->type("\t");
        const auto second = first + " " + snippet;
        EXPECT_EQ(window.waitForText(second), second) << log();
        EXPECT_TRUE(waitUntil([&] { return count("\"outcome\":\"inserted\"") > inserted + 1; }, 10s)) << log();
    }
}

// "each ;bw", Tab, " ;bw" and Tab again `apart` after the first: both
// abbreviations expand.
void typeTwoAbbreviations(UserKeyboard& user, const Window& window, std::chrono::milliseconds apart,
                          RunningTyplark& typlark)
{
    const auto inserted = typlark.count("\"outcome\":\"inserted\"");
    user.type("each ;bw", 2ms);
    ASSERT_EQ(window.waitForText("each ;bw"), "each ;bw") << typlark.log();
    const auto firstTab = std::chrono::steady_clock::now();
    user.type("\t");
    // Typed evenly between the two Tabs.
    const std::string between = " ;bw";
    for (std::size_t i = 0; i < between.size(); ++i) {
        std::this_thread::sleep_until(firstTab + apart * (i + 1) / (between.size() + 1));
        user.type(between.substr(i, 1));
    }
    std::this_thread::sleep_until(firstTab + apart);
    user.type("\t");
    const auto expected = "each " + snippet + " " + snippet;
    EXPECT_EQ(window.waitForText(expected), expected) << typlark.log();
    EXPECT_TRUE(waitUntil([&] { return typlark.count("\"outcome\":\"inserted\"") >= inserted + 2; }, 10s))
        << typlark.log();
}

TEST_P(TypingAheadEndToEnd, TheNextAbbreviationSoonAfterExpandsToo)
{
    const auto& target = GetParam();
    const Window window(target, scratchDir("next-abbreviation-" + target.name), "");
    ASSERT_TRUE(window.focused) << window.title << " never got keyboard focus";
    typeTwoAbbreviations(*user, window, 200ms, *typlark);
}

TEST(PasteWhileAnotherClientOwnsTheClipboard, TheFirstPasteIsQuickAndPastesTheSnippet)
{
    if (!std::getenv("DISPLAY")) {
        GTEST_SKIP() << "needs the test desktop (scripts/test-desktop.sh)";
    }
    const std::string gtkApp = "gtk_entry.py";
    const auto typlark = startTyplark("paste-owner-library", {{gtkApp, core::InjectionChoice::pasteboard}});
    ASSERT_TRUE(typlark->ready()) << typlark->log();
    // The user's clipboard, taken after typlark started: newer than any
    // time typlark has seen.
    const std::string dir = scratchDir("paste-owner");
    const std::string userText = dir + "/user.txt";
    {
        std::ofstream(userText) << "the user's own clipboard";
    }
    ChildProcess xclip({"/bin/sh", "-c", "exec xclip -quiet -selection clipboard -i < '" + userText + "'"});
    ASSERT_TRUE(waitUntil(
        [] { return run("xclip -selection clipboard -o", 5).value_or("") == "the user's own clipboard"; }, 10s));

    const Target gtk{"gtk", {"/usr/bin/python3", TYPLARK_GTK_TARGET, "TITLE", "OUTPUT"}, false};
    Window window(gtk, dir, "");
    ASSERT_TRUE(window.focused) << window.title;
    auto user = userKeyboard();
    ASSERT_TRUE(user);
    ASSERT_TRUE(user->typeText(";bw", 2ms));
    user->sync();
    ASSERT_EQ(window.waitForText(";bw"), ";bw");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(user->pressKey(platform::keysym::tab, 0, 0ms));
    user->endBurst();
    user->sync();
    EXPECT_EQ(window.waitForText(snippet), snippet) << typlark->log();
    const auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::cout << "first paste with another clipboard owner: Tab -> text " << took << " ms" << std::endl;
    // Generous for a loaded desktop; the freeze this guards against was
    // ten seconds and more.
    EXPECT_LT(took, 2000.0);
    ASSERT_TRUE(waitUntil([&] { return typlark->count("\"strategy\":\"Pasteboard\"") > 0; }, 10s)) << typlark->log();
    EXPECT_TRUE(waitUntil(
        [] { return run("xclip -selection clipboard -o", 5).value_or("") == "the user's own clipboard"; }, 10s))
        << "the user's clipboard is back";
}

INSTANTIATE_TEST_SUITE_P(Fields, TypingAheadEndToEnd, ::testing::ValuesIn(targets()),
                         [](const auto& info) { return info.param.name; });
