// SPDX-License-Identifier: GPL-3.0-or-later
// The whole application on the test desktop, used as a demanding user
// would: a long snippet in xterm (under its Debian desktop id), an
// abbreviation typed while the use count of the last one is saved, Caps Lock
// on in xterm and in a GTK entry that takes key events, and an abbreviation
// typed into Typlark's own fill-in form.
//   scripts/test-desktop.sh ctest -R app_expansion_real_use

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "DesktopHarness.h"
#include "KeyboardState.h"
#include "RunningTyplark.h"
#include "TestLibrary.h"
#include "UserKeyboard.h"
#include "platform/linux/DesktopEntries.h"
#include "platform/linux/X11ActiveApp.h"
#include "platform/linux/X11KeyInjector.h"

using namespace typlark;
using namespace typlark::test;
using namespace std::chrono_literals;

namespace {

const std::string signature = "Best regards, Ada";
const std::string mixedCase = "Hello World, Ada";

// 600 characters of plain text: above the length at which other
// applications get the clipboard.
std::string longText()
{
    const std::string sentence = "The quick brown fox jumps over the lazy dog; 0123456789. ";
    std::string text;
    while (text.size() < 600) {
        text += sentence;
    }
    text.resize(600);
    return text;
}

struct Library {
    std::string groupID;
    std::map<std::string, std::string> ids; // abbreviation -> snippet id
};

Library makeLibrary(const std::string& root)
{
    TestLibrary written;
    written.snippet("sig", signature)
        .caseMode(core::CaseMode::sensitive)
        // The terminal's reader takes the line the snippet's Return ends.
        .snippet("long", longText() + "\n")
        .caseMode(core::CaseMode::sensitive)
        // Typed with Caps Lock on, so the abbreviation comes in capitals.
        .snippet("caps", mixedCase)
        .caseMode(core::CaseMode::ignore)
        .snippet("capsl", mixedCase + "\n")
        .caseMode(core::CaseMode::ignore)
        .snippet("form", "Dear {Name},")
        .caseMode(core::CaseMode::sensitive)
        .inUse()
        .settings([](core::Settings& s) {
            s.undoSeconds = 30;
            // Space and punctuation end abbreviations too, so the listener
            // holds those keys: typed text full of them must still come out
            // right.
            s.terminators = core::Terminators::anyDelimiter();
            // The GTK entry takes key events, as a browser or a terminal would.
            s.injectionOverrides["gtk_entry.py"] = core::InjectionChoice::keyEvents;
        });
    EXPECT_TRUE(written.write(root));
    Library library{written.groupID("Mine"), {}};
    for (const auto* abbreviation : {"sig", "long", "caps", "capsl", "form"}) {
        library.ids[abbreviation] = written.id(abbreviation);
    }
    return library;
}

struct Target {
    std::string name;
    std::vector<std::string> command; // TITLE and OUTPUT are replaced
};

Target xterm()
{
    return {"xterm", {"xterm", "-title", "TITLE", "-u8", "-e", TYPLARK_XTERM_TARGET, "OUTPUT"}};
}

Target gtk()
{
    return {"gtk", {"/usr/bin/python3", TYPLARK_GTK_TARGET, "TITLE", "OUTPUT"}};
}

struct Window {
    Window(const Target& target, const std::string& dir)
        : title("typlark-real-" + target.name + "-" + std::to_string(::getpid()))
        , output(dir + "/" + target.name + ".txt")
        , process([&] {
            auto command = target.command;
            for (auto& arg : command) {
                arg = arg == "TITLE" ? title : arg == "OUTPUT" ? output : arg;
            }
            return command;
        }())
    {
        window = waitForWindow(title, &process);
        focused = window && focusWindow(*window)
            && waitUntil([&] { return std::filesystem::exists(output + ".focus"); }, 10s);
    }
    std::string waitForText(const std::string& expected, std::chrono::milliseconds limit = 30s) const
    {
        std::string last;
        waitUntil(
            [&] {
                last = readFile(output).value_or("");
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

class ExpansionRealUse : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!std::getenv("DISPLAY")) {
            return;
        }
        app = std::make_unique<RunningTyplark>(TYPLARK_EXECUTABLE, "expansion-real-use-library");
        library = makeLibrary(app->root());
        TyplarkStart how;
        how.within = 30s;
        ready = app->start(how);
    }
    static void TearDownTestSuite() { app.reset(); }

    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "needs the test desktop (scripts/test-desktop.sh)";
        }
        ASSERT_TRUE(ready) << "typlark never started its keyboard listener:\n" << log();
        user = platform::X11KeyInjector::open(nullptr, nullptr);
        ASSERT_TRUE(user);
    }

    static std::string log() { return app->log(); }

    // The expansion records of one snippet, oldest first.
    static std::vector<nlohmann::json> expansionsOf(const std::string& abbreviation)
    {
        std::vector<nlohmann::json> out;
        std::istringstream lines(log());
        std::string line;
        const auto& id = library.ids.at(abbreviation);
        while (std::getline(lines, line)) {
            const auto entry = nlohmann::json::parse(line, nullptr, false);
            if (entry.is_object() && entry.value("snippetID", "") == id) {
                out.push_back(entry);
            }
        }
        return out;
    }

    // The use count of a snippet as saved in the library folder.
    static std::int64_t savedUseCount(const std::string& abbreviation)
    {
        const auto text = readFile(app->root() + "/groups/" + library.groupID + ".json").value_or("");
        const auto file = nlohmann::json::parse(text, nullptr, false);
        if (!file.is_object() || !file.contains("payload") || !file["payload"].contains("snippets")) {
            return -1;
        }
        for (const auto& snippet : file["payload"]["snippets"]) {
            if (snippet.value("id", "") == library.ids.at(abbreviation)) {
                return snippet.value("expansionCount", std::int64_t{0});
            }
        }
        return -1;
    }

    void type(const std::string& text)
    {
        ASSERT_TRUE(user->typeText(text, 2ms));
        user->sync();
    }
    void press(platform::KeySym key, platform::Modifiers modifiers = 0)
    {
        ASSERT_TRUE(user->pressKey(key, modifiers, 2ms));
        user->sync();
    }

    static inline Library library;
    static inline std::unique_ptr<RunningTyplark> app;
    static inline bool ready = false;
    std::unique_ptr<platform::X11KeyInjector> user;
};

} // namespace

// xterm is "debian-xterm" here and has no key that pastes the clipboard: the
// long text is typed, and no paste chord reaches the shell.
TEST_F(ExpansionRealUse, ALongSnippetInXtermIsTypedWithNothingElseSent)
{
    Window window(xterm(), scratchDir("real-use-xterm-long"));
    ASSERT_TRUE(window.focused) << window.title << " never got keyboard focus";
    type(";long");
    press(platform::keysym::tab);
    EXPECT_EQ(window.waitForText(longText()), longText()) << log();
    ASSERT_TRUE(waitUntil([] { return !expansionsOf("long").empty(); }, 30s)) << log();
    const auto record = expansionsOf("long").back();
    EXPECT_EQ(record.value("outcome", ""), "inserted") << record.dump();
    EXPECT_EQ(record.value("strategy", ""), "KeyEvents") << record.dump();
    EXPECT_EQ(record.value("app", ""), "debian-xterm") << record.dump();
    // No other engine was tried first.
    EXPECT_FALSE(record.contains("reason") && !record["reason"].is_null()) << record.dump();
}

// The use count is saved half a second after an expansion; an abbreviation
// begun before that save and finished after it still fires.
TEST_F(ExpansionRealUse, AnAbbreviationTypedJustAfterAnExpansionFires)
{
    Window window(gtk(), scratchDir("real-use-gtk-after"));
    ASSERT_TRUE(window.focused) << window.title;
    const auto countBefore = savedUseCount("sig");
    type(";sig");
    press(platform::keysym::tab);
    ASSERT_EQ(window.waitForText(signature), signature) << log();
    // Begun at once, finished once the count is on disk: the save falls in
    // the middle of the abbreviation, as it does for a user who starts the
    // next one a quarter of a second later.
    type(";s");
    ASSERT_TRUE(waitUntil([&] { return savedUseCount("sig") > countBefore; }, 30s)) << "the use count was never saved";
    type("ig");
    press(platform::keysym::tab);
    EXPECT_EQ(window.waitForText(signature + signature), signature + signature) << log();
}

// Caps Lock on, as the keyboard left it: the user types the abbreviation in
// capitals (the snippet ignores case) and the text comes out as written,
// also past the spaces and commas the listener holds.
TEST_F(ExpansionRealUse, CapsLockOnGivesTheExactText)
{
    struct Case {
        Target target;
        std::string abbreviation;
    };
    for (const auto& c : {Case{gtk(), "caps"}, Case{xterm(), "capsl"}}) {
        SCOPED_TRACE(c.target.name);
        Window window(c.target, scratchDir("real-use-caps-" + c.target.name));
        ASSERT_TRUE(window.focused) << window.title;
        CapsLockOn caps(*user);
        ASSERT_TRUE(caps.on);
        // Raw key presses: no typing tool's own Caps Lock handling.
        std::string keys = "semicolon";
        for (const char letter : c.abbreviation) {
            keys += std::string(" ") + letter;
        }
        ASSERT_TRUE(run("xdotool key --delay 20 " + keys + " Tab"));
        EXPECT_EQ(window.waitForText(mixedCase), mixedCase) << log();
        EXPECT_TRUE(user->capsLockOn()) << "Caps Lock is back as the user left it";
    }
}

// Typlark's own fill-in form: an abbreviation typed into its field stays as
// typed, whatever class the window reports.
TEST_F(ExpansionRealUse, AnAbbreviationInTyplarksOwnFormIsNotExpanded)
{
    Window window(gtk(), scratchDir("real-use-form"));
    ASSERT_TRUE(window.focused) << window.title;
    const auto sigBefore = expansionsOf("sig").size();
    type(";form");
    press(platform::keysym::tab);
    auto active = platform::X11ActiveApp::open(
        nullptr, platform::DesktopEntries(platform::DesktopEntries::standardDirectories()));
    ASSERT_TRUE(active);
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto front = active->frontmost();
            return front && front->pid == app->pid();
        },
        30s))
        << "the fill-in form never took the keyboard\n"
        << log();
    const auto focus = run("xprop -id $(xdotool getwindowfocus) WM_CLASS");
    ASSERT_TRUE(focus);
    // The instance half names the application id (".dev" in development builds).
    EXPECT_NE(focus->find("\"com.fernquist.typlark"), std::string::npos) << *focus;

    type(";sig");
    press(platform::keysym::tab);
    ASSERT_TRUE(waitUntil([&] { return expansionsOf("sig").size() > sigBefore; }, 30s)) << log();
    const auto record = expansionsOf("sig").back();
    EXPECT_EQ(record.value("outcome", ""), "skipped") << record.dump();
    EXPECT_EQ(record.value("reason", ""), "typing inside Typlark itself") << record.dump();
    // Closing the form leaves the abbreviation that opened it, and nothing
    // went into the entry meanwhile.
    press(platform::keysym::escape);
    EXPECT_TRUE(waitUntil([&] { return !expansionsOf("form").empty(); }, 30s)) << log();
    EXPECT_EQ(window.waitForText(";form"), ";form");
}

// A fill-in form answered at once, on the user's own keyboard at a fast
// typist's pace: the space before the abbreviation, the filled-in text and
// the keys typed once the form has gone, in order. The space was lost when
// the expansion began before the server had handed it on; keys typed as the
// form closed went in before the snippet, and its BackSpaces ate them.
TEST_F(ExpansionRealUse, AFilledInFormKeepsTheKeysAroundIt)
{
    Window window(gtk(), scratchDir("real-use-form-filled"));
    ASSERT_TRUE(window.focused) << window.title;
    auto keyboard = UserKeyboard::open();
    ASSERT_TRUE(keyboard) << "the test desktop has no keyboard of its own";
    auto active = platform::X11ActiveApp::open(
        nullptr, platform::DesktopEntries(platform::DesktopEntries::standardDirectories()));
    ASSERT_TRUE(active);
    const auto formInFront = [&] {
        const auto front = active->frontmost();
        return front && front->pid == app->pid();
    };
    keyboard->type("to ;form\t", 8ms);
    ASSERT_TRUE(waitUntil(formInFront, 30s)) << "the fill-in form never took the keyboard\n" << log();
    keyboard->type("Zed\n", 8ms);
    ASSERT_TRUE(waitUntil([&] { return !formInFront(); }, 30s)) << "the form never closed\n" << log();
    keyboard->type(" x", 8ms);
    const std::string expected = "to Dear Zed, x";
    EXPECT_EQ(window.waitForText(expected), expected) << log();
}
