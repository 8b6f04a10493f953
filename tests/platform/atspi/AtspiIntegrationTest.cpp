// SPDX-License-Identifier: GPL-3.0-or-later
// Replaces an abbreviation through AT-SPI in real Qt and GTK3 fields on the
// test desktop (scripts/test-desktop.sh) and reads the result back from the
// applications themselves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "DesktopHarness.h"
#include "core/Clock.h"
#include "core/Scheduler.h"
#include "core/Unicode.h"
#include "engine/AXReplaceEngine.h"
#include "platform/atspi/AtspiTestApps.h"
#include "platform/linux/atspi/AccessibilitySwitch.h"
#include "platform/linux/atspi/AtspiFocusTracker.h"

using namespace typlark;
using namespace std::chrono_literals;
using platform::atspi::AtspiFocusTracker;

namespace {

using namespace typlark::test;

constexpr auto focusTimeout = 10s;

struct FieldState {
    int caret = -1;
    int x = 0;
    int y = 0;
    std::string text;
};

FieldState stateOf(ChildApp& app, const std::string& field)
{
    std::istringstream words(app.ask("state " + field));
    std::string word;
    std::string text;
    FieldState state;
    words >> word >> state.caret >> state.x >> state.y >> text;
    state.text = unhex(text);
    return state;
}

int codePoints(std::string_view text)
{
    return static_cast<int>(g_utf8_strlen(text.data(), static_cast<gssize>(text.size())));
}

int units(std::string_view text)
{
    return static_cast<int>(core::unicode::utf16Length(text));
}

struct Field {
    const char* name;
    bool qt;
    const char* field;
    // The role AT-SPI reports.
    const char* role;
};

const Field qtLine{"Qt line edit", true, "line", "text"};
const Field qtPlain{"Qt plain-text edit", true, "plain", "text"};
const Field gtkEntry{"GTK3 entry", false, "entry", "text"};
const Field gtkView{"GTK3 text view", false, "view", "text"};

const std::string signature = "Best regards,\nAnn \U0001F642";

} // namespace

class AtspiIntegrationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!std::getenv("DISPLAY")) {
            return;
        }
        // Accessibility is switched on first: Qt reads the switch only when
        // it starts. No override: the switch alone must make Qt talk.
        auto started = AtspiFocusTracker::start();
        if (started) {
            tracker = std::move(started).value().release();
        }
        unsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
        unsetenv("NO_AT_BRIDGE");
        qt = new ChildApp({TYPLARK_ATSPI_QT_APP, "-platform", "xcb"});
        gtk = new ChildApp({"/usr/bin/python3", TYPLARK_ATSPI_GTK_APP});
        qtWindow = windowOf(qt->readLine());
        gtkWindow = windowOf(gtk->readLine());
    }
    static void TearDownTestSuite()
    {
        delete tracker;
        delete qt;
        delete gtk;
        tracker = nullptr;
        qt = nullptr;
        gtk = nullptr;
    }

    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "needs the test desktop (scripts/test-desktop.sh)";
        }
        ASSERT_NE(tracker, nullptr) << "no accessibility bus";
        ASSERT_FALSE(qtWindow.empty()) << "the Qt test application did not start";
        ASSERT_FALSE(gtkWindow.empty()) << "the GTK test application did not start";
    }

    static std::string windowOf(const std::string& ready)
    {
        return ready.rfind("ready ", 0) == 0 ? ready.substr(6) : std::string();
    }

    // Gives the field X and widget focus, then waits until the tracker hands
    // out an element that reads `text` (or any element with the role, for a
    // password field).
    static std::unique_ptr<platform::FocusedElement> focus(const Field& field, const std::string& text,
                                                           bool secure = false)
    {
        ChildApp& app = field.qt ? *qt : *gtk;
        const std::string window = field.qt ? qtWindow : gtkWindow;
        EXPECT_TRUE(focusWindow(window)) << "the window never took the focus";
        EXPECT_EQ(app.ask(std::string("focus ") + field.field), std::string("focused ") + field.field);
        std::unique_ptr<platform::FocusedElement> element;
        waitUntil(
            runningGLib,
            [&] {
                element = tracker->current();
                return element && (secure ? element->isSecure() : element->value() == text);
            },
            focusTimeout);
        return element;
    }

    static void set(const Field& field, const std::string& text, int caret)
    {
        ChildApp& app = field.qt ? *qt : *gtk;
        ASSERT_EQ(app.ask(std::string("set ") + field.field + " " + std::to_string(caret) + " " + hex(text)), "ok");
    }

    std::optional<engine::ExpansionOutcome> run(const std::function<void(engine::OutcomeHandler)>& call)
    {
        std::optional<engine::ExpansionOutcome> outcome;
        call([&](engine::ExpansionOutcome o) { outcome = std::move(o); });
        waitUntil(
            runningGLib, [&] { return outcome.has_value(); }, 5s);
        return outcome;
    }

    static inline ChildApp* qt = nullptr;
    static inline ChildApp* gtk = nullptr;
    static inline std::string qtWindow;
    static inline std::string gtkWindow;
    static inline AtspiFocusTracker* tracker = nullptr;

    GLibScheduler scheduler;
    core::SystemClock clock;
};

TEST_F(AtspiIntegrationTest, SwitchesAccessibilityOnForApplications)
{
    EXPECT_FALSE(tracker->switchError().has_value());
    EXPECT_TRUE(platform::atspi::accessibilityEnabledForApplications());
}

// ";sig" becomes a two-line signature ending in an emoji, with the caret
// before "Ann"; text with a combining mark and an emoji stands before the
// abbreviation and "!" after it, so any offset mistake shows.
TEST_F(AtspiIntegrationTest, ExpandsAndUndoesInQtAndGtkFields)
{
    for (const Field& field : {qtLine, qtPlain, gtkEntry, gtkView}) {
        SCOPED_TRACE(field.name);
        const bool multiLine = &field == &qtPlain || &field == &gtkView;
        // Each field holds its own text, so a stale focus cannot pass.
        const std::string head = std::string(multiLine ? "Dear Sam,\n" : "") + field.field + " e\u0301\U0001F600 ";
        const std::string tail = multiLine ? "!\nP.S." : "!";
        const std::string before = head + ";sig" + tail;
        const auto caretIn = [&](const std::string& prefix) { return field.qt ? units(prefix) : codePoints(prefix); };

        set(field, before, caretIn(head + ";sig"));
        auto element = focus(field, before);
        ASSERT_NE(element, nullptr) << "the tracker did not find the focused field";
        EXPECT_EQ(element->role(), field.role);
        EXPECT_FALSE(element->isSecure());
        EXPECT_EQ(element->selectedRange(), (platform::TextRange{units(head + ";sig"), 0}));

        engine::AXReplaceEngine engine(*tracker, scheduler, clock);
        const engine::ExpansionRequest request{";sig", signature, "", std::nullopt, 5, std::nullopt};
        const auto outcome = run([&](auto done) { engine.expand(request, std::move(done)); });
        ASSERT_TRUE(outcome && outcome->succeeded()) << (outcome && outcome->reason() ? *outcome->reason() : "none");

        const FieldState after = stateOf(field.qt ? *qt : *gtk, field.field);
        EXPECT_EQ(after.text, head + signature + tail);
        EXPECT_EQ(after.caret, caretIn(head + "Best regards,\n"));

        const engine::UndoRecord record{"AXReplace",         request.typedText, request.inserted(),
                                        request.caretBack(), std::nullopt,      clock.now()};
        const auto undone = run([&](auto done) { engine.undo(record, std::move(done)); });
        ASSERT_TRUE(undone && undone->succeeded()) << (undone && undone->reason() ? *undone->reason() : "none");
        const FieldState restored = stateOf(field.qt ? *qt : *gtk, field.field);
        EXPECT_EQ(restored.text, before);
        EXPECT_EQ(restored.caret, caretIn(head + ";sig"));
    }
}

TEST_F(AtspiIntegrationTest, PasswordFieldsAreSecureAndLeftUntouched)
{
    for (const bool isQt : {true, false}) {
        const Field field{isQt ? "Qt password" : "GTK3 password", isQt, "password", "password text"};
        SCOPED_TRACE(field.name);
        set(field, "hunter2;sig", isQt ? 11 : 11);
        auto element = focus(field, "", true);
        ASSERT_NE(element, nullptr);
        EXPECT_TRUE(element->isSecure());
        EXPECT_EQ(element->role(), "password text");
        EXPECT_EQ(element->value(), std::nullopt);

        engine::AXReplaceEngine engine(*tracker, scheduler, clock);
        const engine::ExpansionRequest request{";sig", signature, "", std::nullopt, 0, std::nullopt};
        const auto outcome = run([&](auto done) { engine.expand(request, std::move(done)); });
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->reason(), "password text is a secure text field");
        EXPECT_EQ(stateOf(isQt ? *qt : *gtk, "password").text, "hunter2;sig");
    }
}

TEST_F(AtspiIntegrationTest, CaretBoundsAreInScreenCoordinates)
{
    for (const Field& field : {qtLine, gtkEntry}) {
        SCOPED_TRACE(field.name);
        // A text of each field's own: the focus wait must not take the
        // other window's field, which still holds the text it was given.
        const std::string text = std::string("Hi ") + field.name + ";sig";
        set(field, text, field.qt ? units(text) : codePoints(text));
        auto element = focus(field, text);
        ASSERT_NE(element, nullptr);
        const auto bounds = element->caretBounds();
        ASSERT_TRUE(bounds.has_value());
        EXPECT_GE(bounds->width, 1);
        EXPECT_GE(bounds->height, 1);
        const FieldState state = stateOf(field.qt ? *qt : *gtk, field.field);
        if (field.qt) {
            // The last character ends where the caret stands, on its line.
            EXPECT_NEAR(bounds->x + bounds->width, state.x, 4);
            EXPECT_LE(bounds->y, state.y);
            EXPECT_GE(bounds->y + bounds->height, state.y);
        } else {
            // GTK reports its window's origin: the caret lies inside it.
            EXPECT_GE(bounds->x, state.x);
            EXPECT_GE(bounds->y, state.y);
            EXPECT_LT(bounds->y, state.y + 100);
        }
    }
}

// A tracker started while a field already has focus has had no focus event:
// it must find the field in the active window.
TEST_F(AtspiIntegrationTest, AFreshTrackerFindsTheFocusedFieldWithoutEvents)
{
    for (const Field& field : {qtPlain, gtkEntry}) {
        SCOPED_TRACE(field.name);
        const std::string text = std::string("fresh ") + field.field;
        set(field, text, 0);
        ASSERT_NE(focus(field, text), nullptr);

        // The window left behind may take a moment to drop its active
        // state; each try asks a new tracker at once, before any event.
        std::optional<std::string> found;
        EXPECT_TRUE(waitUntil(
            runningGLib,
            [&] {
                auto fresh = AtspiFocusTracker::start();
                const auto element = fresh ? fresh.value()->current() : nullptr;
                found = element ? element->value() : std::nullopt;
                return found == text;
            },
            focusTimeout));
        EXPECT_EQ(found, text);
    }
}

TEST_F(AtspiIntegrationTest, NothingAccessibleHasFocusInAnXterm)
{
    set(qtLine, "x", 1);
    ASSERT_NE(focus(qtLine, "x"), nullptr);

    ChildApp xterm({"/usr/bin/xterm", "-title", "atspi-xterm", "-e", "/bin/cat"});
    // Only a mapped window can take the focus: search visible windows and
    // retry the focus until the xterm has come up.
    bool focused = false;
    waitUntil(
        runningGLib,
        [&] {
            std::string window;
            FILE* search = popen("xdotool search --onlyvisible --limit 1 --name '^atspi-xterm$' 2>/dev/null", "r");
            char line[64] = {};
            if (search) {
                if (fgets(line, sizeof line, search)) {
                    window = line;
                }
                pclose(search);
            }
            window.erase(window.find_last_not_of("\n") + 1);
            if (window.empty()) {
                return false;
            }
            const std::string command = "timeout 5 xdotool windowfocus --sync " + window + " 2>/dev/null";
            focused = std::system(command.c_str()) == 0;
            return focused;
        },
        appTimeout);
    ASSERT_TRUE(focused) << "the xterm did not take the focus";
    EXPECT_TRUE(waitUntil(
        runningGLib, [&] { return tracker->current() == nullptr; }, focusTimeout));

    engine::AXReplaceEngine engine(*tracker, scheduler, clock);
    const engine::ExpansionRequest request{";sig", signature, "", std::nullopt, 0, std::nullopt};
    const auto outcome = run([&](auto done) { engine.expand(request, std::move(done)); });
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->reason(), "no focused element");
}
