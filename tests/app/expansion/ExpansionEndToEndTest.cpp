// SPDX-License-Identifier: GPL-3.0-or-later
// The whole application on the test desktop: typlark runs with a library of
// its own; a user types ";sig" and Tab into a Qt field, a GTK entry and an
// xterm; the snippet lands, the flight log holds the expansion, and Ctrl+Z
// inside the undo window puts ";sig" back.
//   scripts/test-desktop.sh ctest -R app_expansion_end_to_end

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "RunningTyplark.h"
#include "TargetWindow.h"
#include "TestLibrary.h"
#include "platform/linux/X11KeyInjector.h"
#include "tokens/TokenRenderer.h"

using namespace typlark;
using namespace typlark::test;
using namespace std::chrono_literals;

namespace {

const std::string signature = "Best regards,\nAda";

struct Target {
    std::string name;
    std::vector<std::string> command; // TITLE and OUTPUT are replaced
    // What the field holds once the signature went in.
    std::string expanded;
    bool undoable;
};

void PrintTo(const Target& target, std::ostream* out)
{
    *out << target.name;
}

std::vector<Target> targets()
{
    return {
        {"qt", {TYPLARK_QT_TARGET, "TITLE", "OUTPUT"}, signature, true},
        // A text view: the signature's line break stands in it whether it
        // goes in through AT-SPI or as keys (in a one-line entry a Return
        // key is not text).
        {"gtk", {"/usr/bin/python3", TYPLARK_GTK_TARGET, "TITLE", "OUTPUT", "textview"}, signature, true},
        // The terminal's reader takes the line the Return of the snippet ends.
        {"xterm", {"xterm", "-title", "TITLE", "-u8", "-e", TYPLARK_XTERM_TARGET, "OUTPUT"}, "Best regards,", false},
    };
}

// A library with ";sig" and ";d", written once for every test.
std::string makeLibrary(const std::string& root)
{
    TestLibrary library;
    library.snippet("sig", signature)
        .label("Signature")
        .snippet("d", "{date}")
        .label("Date")
        .inUse()
        .settings([](core::Settings& s) { s.undoSeconds = 30; });
    EXPECT_TRUE(library.write(root));
    return library.id("sig");
}

class ExpansionEndToEnd : public ::testing::TestWithParam<Target> {
protected:
    static void SetUpTestSuite()
    {
        if (!std::getenv("DISPLAY")) {
            return;
        }
        app = std::make_unique<RunningTyplark>(TYPLARK_EXECUTABLE, "expansion-e2e-library");
        sigID = makeLibrary(app->root());
        // Ready once the listener holds its keys.
        TyplarkStart how;
        how.within = 20s;
        ready = app->start(how);
    }
    static void TearDownTestSuite() { app.reset(); }

    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "needs the test desktop (scripts/test-desktop.sh)";
        }
        ASSERT_TRUE(ready) << "typlark never started its keyboard listener:\n" << log();
        // The user's keyboard: a connection of its own, not typlark's.
        user = platform::X11KeyInjector::open(nullptr, nullptr);
        ASSERT_TRUE(user);
    }

    static std::string log() { return app->log(); }
    static std::size_t count(const std::string& needle) { return app->count(needle); }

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

    static inline std::string sigID;
    static inline std::unique_ptr<RunningTyplark> app;
    static inline bool ready = false;
    std::unique_ptr<platform::X11KeyInjector> user;
};

} // namespace

TEST_P(ExpansionEndToEnd, TypingTheAbbreviationAndTabExpandsItAndCtrlZUndoes)
{
    const auto& target = GetParam();
    TargetWindow window(target.name, target.command, scratchDir("expansion-e2e-" + target.name), "typlark-e2e");
    ASSERT_TRUE(window.focused) << window.title << " never got keyboard focus";
    const auto before = count("\"outcome\":\"inserted\"");
    const auto undoHolds = count("Ctrl+Z held for undo");

    type(";sig");
    if (target.undoable) {
        ASSERT_EQ(window.waitForText(";sig"), ";sig");
    }
    press(platform::keysym::tab);
    EXPECT_EQ(window.waitForText(target.expanded), target.expanded) << log();
    ASSERT_TRUE(waitUntil([&] { return count("\"outcome\":\"inserted\"") > before; }, 10s)) << log();
    EXPECT_GT(count("\"snippetID\":\"" + sigID + "\""), 0u);

    if (target.undoable) {
        // The window opens right after the record; the listener takes its
        // hold on Ctrl+Z a moment later, on its own thread, and logs it.
        ASSERT_TRUE(waitUntil([&] { return count("Ctrl+Z held for undo") > undoHolds; }, 10s)) << log();
        press(platform::keysym::z, platform::bits(platform::Modifier::control));
        EXPECT_EQ(window.waitForText(";sig"), ";sig") << log();
        EXPECT_TRUE(waitUntil([] { return count("undo inserted via") > 0; }, 10s)) << log();
    }
}

TEST_P(ExpansionEndToEnd, TheDateSnippetTypesToday)
{
    const auto& target = GetParam();
    if (!target.undoable) {
        GTEST_SKIP() << "one terminal case is enough";
    }
    TargetWindow window(target.name, target.command, scratchDir("expansion-e2e-date-" + target.name), "typlark-e2e");
    ASSERT_TRUE(window.focused) << window.title;
    type(";d");
    press(platform::keysym::tab);
    const auto today = tokens::TokenRenderer::render("{date}", tokens::RenderContext::empty()).text();
    EXPECT_EQ(window.waitForText(today), today) << log();
}

INSTANTIATE_TEST_SUITE_P(Fields, ExpansionEndToEnd, ::testing::ValuesIn(targets()),
                         [](const auto& info) { return info.param.name; });
