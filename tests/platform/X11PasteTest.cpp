// SPDX-License-Identifier: GPL-3.0-or-later
// Pastes through the real CLIPBOARD into a Qt field and checks that the
// user's clipboard is back afterwards; pastes into Qt and GTK with Caps Lock
// on; prepares the clipboard without asking its owner anything. Runs on the
// test desktop.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>

#include <filesystem>
#include <memory>

#include <xcb/xcb.h>

#include "DesktopHarness.h"
#include "EventLoopWait.h"
#include "KeyboardState.h"
#include "TargetWindow.h"
#include "core/Clock.h"
#include "engine/PasteboardEngine.h"
#include "platform/linux/QtClipboard.h"
#include "platform/linux/QtScheduler.h"
#include "platform/linux/X11KeyInjector.h"

using namespace typlark;
using namespace typlark::test;
using namespace std::chrono_literals;

namespace {

QGuiApplication& application()
{
    static int argc = 1;
    static char name[] = "platform-paste-test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

// Reads the CLIPBOARD as another application would, while this process
// keeps serving it.
std::optional<QByteArray> readClipboardElsewhere()
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    if (!waitUntil(
            runningEvents, [&] { return xclip.state() == QProcess::NotRunning; }, 10s)) {
        xclip.kill();
        xclip.waitForFinished(1000);
        return std::nullopt;
    }
    if (xclip.exitStatus() != QProcess::NormalExit || xclip.exitCode() != 0) {
        return std::nullopt;
    }
    return xclip.readAllStandardOutput();
}

} // namespace

// Preparing for the first paste must not read the clipboard: an owner that
// never answers would hold the GUI thread for seconds. This owner answers
// nothing and counts what it is asked.
TEST(PasteTest, PreparingAsksTheClipboardOwnerNothing)
{
    if (!std::getenv("DISPLAY")) {
        GTEST_SKIP() << "needs the test desktop (scripts/test-desktop.sh)";
    }
    application();
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> owner(xcb_connect(nullptr, nullptr),
                                                                             &xcb_disconnect);
    ASSERT_EQ(xcb_connection_has_error(owner.get()), 0);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(owner.get())).data;
    const xcb_window_t window = xcb_generate_id(owner.get());
    xcb_create_window(owner.get(), XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const auto cookie = xcb_intern_atom(owner.get(), 0, 9, "CLIPBOARD");
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(owner.get(), cookie, nullptr), &std::free);
    ASSERT_TRUE(atom);
    xcb_set_selection_owner(owner.get(), window, atom->atom, XCB_CURRENT_TIME);
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> held(
        xcb_get_selection_owner_reply(owner.get(), xcb_get_selection_owner(owner.get(), atom->atom), nullptr),
        &std::free);
    ASSERT_TRUE(held && held->owner == window);

    platform::QtClipboard clipboard;
    clipboard.prepare();
    QGuiApplication::processEvents();

    // A round trip of the owner's own: every event the server made for it
    // before is in its queue after the reply.
    std::free(xcb_get_input_focus_reply(owner.get(), xcb_get_input_focus(owner.get()), nullptr));
    int requests = 0;
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(owner.get())) {
        requests += (event->response_type & 0x7f) == XCB_SELECTION_REQUEST ? 1 : 0;
        std::free(event);
    }
    EXPECT_EQ(requests, 0);
}

TEST(PasteTest, PastesAThousandCharactersAndGivesTheClipboardBack)
{
    if (!std::getenv("DISPLAY")) {
        GTEST_SKIP() << "needs the test desktop (scripts/test-desktop.sh)";
    }
    application();
    const QByteArray previous = "the user's clipboard \xe2\x9c\x93";
    // Another application owns the clipboard first.
    ChildProcess owner(
        {"sh", "-c", "printf '%s' \"$0\" | xclip -selection clipboard -i -quiet 2>/dev/null", previous.toStdString()});
    ASSERT_TRUE(waitUntil(
        runningEvents, [&] { return readClipboardElsewhere() == previous; }, 10s))
        << "xclip did not take the clipboard";

    const auto dir = scratchDir("paste");
    const std::string title = "typlark-paste-" + std::to_string(::getpid());
    const std::string output = dir + "/field.txt";
    ChildProcess target({TYPLARK_QT_TARGET, title, output});
    const auto window = waitForWindow(title, &target);
    ASSERT_TRUE(window) << "target window did not appear";
    ASSERT_TRUE(focusWindow(*window));
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(output + ".focus"); }, 10s));

    std::string text;
    for (int i = 0; text.size() < 1000; ++i) {
        text += static_cast<char>('a' + i % 26);
        if (i % 10 == 9 && text.size() < 1000) {
            text += ' ';
        }
    }
    text.resize(1000);

    core::SystemClock clock;
    platform::QtScheduler scheduler;
    platform::QtClipboard clipboard;
    auto injector = platform::X11KeyInjector::open(nullptr, &scheduler);
    ASSERT_TRUE(injector);
    engine::PasteboardEngine engine(clipboard, *injector, clock, scheduler, 1500, 1000);

    std::optional<engine::ExpansionOutcome> outcome;
    engine.expand({"", text, "", std::nullopt, 0, std::nullopt}, [&](engine::ExpansionOutcome o) { outcome = o; });
    ASSERT_TRUE(waitUntil(
        runningEvents, [&] { return outcome.has_value(); }, 10s));
    EXPECT_TRUE(outcome->succeeded()) << outcome->reason().value_or("");

    std::string pasted;
    EXPECT_TRUE(waitUntil(
        [&] {
            pasted = readFile(output).value_or("");
            return pasted == text;
        },
        10s))
        << "field holds " << pasted.size() << " bytes";
    EXPECT_EQ(readClipboardElsewhere(), previous);
}

// Caps Lock turns the V key's letter into a capital: the paste chord is
// still the V key with Ctrl alone, as the user's hand would press it (with
// Shift added it pastes nothing in GTK or Qt), on the US and the German
// layout, and Caps Lock stays on.
TEST(PasteTest, PastesWithCapsLockOn)
{
    if (!std::getenv("DISPLAY")) {
        GTEST_SKIP() << "needs the test desktop (scripts/test-desktop.sh)";
    }
    application();
    core::SystemClock clock;
    platform::QtScheduler scheduler;
    platform::QtClipboard clipboard;
    auto injector = platform::X11KeyInjector::open(nullptr, &scheduler);
    ASSERT_TRUE(injector);
    auto probe = platform::X11KeyInjector::open(nullptr, nullptr);
    ASSERT_TRUE(probe);
    const std::string text = "Mixed Case text, pasted";
    struct Target {
        std::string name;
        std::vector<std::string> command;
    };
    for (const bool german : {false, true}) {
        std::unique_ptr<GermanLayout> layout;
        if (german) {
            layout = std::make_unique<GermanLayout>();
            ASSERT_TRUE(layout->set);
        }
        for (const auto& target : {Target{"qt", {TYPLARK_QT_TARGET, "TITLE", "OUTPUT"}},
                                   Target{"gtk", {"/usr/bin/python3", TYPLARK_GTK_TARGET, "TITLE", "OUTPUT"}}}) {
            SCOPED_TRACE(target.name + (german ? " German layout" : " US layout"));
            TargetWindow window(target.name, target.command, scratchDir("paste-caps-" + target.name),
                                german ? "typlark-de" : "typlark-us");
            ASSERT_TRUE(window.window && window.focused) << window.title;
            CapsLockOn caps(*probe);
            ASSERT_TRUE(caps.on);
            engine::PasteboardEngine engine(clipboard, *injector, clock, scheduler, 1500, 1000);
            std::optional<engine::ExpansionOutcome> outcome;
            engine.expand({"", text, "", std::nullopt, 0, std::nullopt},
                          [&](engine::ExpansionOutcome o) { outcome = o; });
            ASSERT_TRUE(waitUntil(
                runningEvents, [&] { return outcome.has_value(); }, 10s));
            EXPECT_TRUE(outcome->succeeded()) << outcome->reason().value_or("");
            EXPECT_EQ(window.waitForText(text), text);
            EXPECT_TRUE(probe->capsLockOn()) << "Caps Lock is the user's and stays on";
        }
    }
}
