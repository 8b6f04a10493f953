// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>

#include "WindowDrag.h"
#include "app/permissions/PermissionWindow.h"
#include "core/ManualScheduler.h"
#include "platform/fake/FakePermissionProbe.h"
#include "ui/Appearance.h"
#include "ui/StatusPill.h"

using namespace typlark::app;
using Kind = PermissionState::Kind;

namespace {

// competitor is what the window is told is running alongside the app; recheckCompetitor counts how
// often the window asks for a new look, and fireKey returns fixed text for the window to show.
struct Fixture {
    typlark::core::ManualClock clock;
    typlark::core::ManualScheduler scheduler{clock};
    typlark::platform::FakePermissionProbe probe;
    std::optional<QString> competitor;
    int competitorChecks = 0;

    PermissionWindow::Dependencies deps()
    {
        PermissionWindow::Dependencies d;
        d.competitor = [this] { return competitor; };
        d.recheckCompetitor = [this] { ++competitorChecks; };
        d.fireKey = [] { return QStringLiteral("[[Tab]] or [[Space]]"); };
        return d;
    }
};

// Uses isHidden rather than isVisible because most windows here are never shown, and isVisible
// would then be false for every button; the order is findChildren's.
QStringList buttons(const QWidget& w)
{
    QStringList texts;
    for (auto* b : w.findChildren<QAbstractButton*>()) {
        if (!b->isHidden()) {
            texts << b->text();
        }
    }
    return texts;
}

// Collects pill texts in child order, so the lists below read row by row.
QStringList pills(const QWidget& w)
{
    QStringList texts;
    // StatusPill has no meta-object of its own, so qobject_cast cannot tell it apart.
    for (auto* child : w.findChildren<QWidget*>()) {
        if (auto* p = dynamic_cast<typlark::ui::StatusPill*>(child)) {
            texts << p->text();
        }
    }
    return texts;
}

// Writes a grab of the widget into the TYPLARK_TEST_OUTPUT folder, creating the folder first; the
// images are only saved, never compared.
void save(QWidget& w, const QString& name)
{
    QDir().mkpath(TYPLARK_TEST_OUTPUT);
    w.grab().save(QStringLiteral(TYPLARK_TEST_OUTPUT "/") + name);
}

} // namespace

// Header text follows the satisfied count: 0 and 1 show the count in the kicker, while 2 of 2
// switches both kicker and title to the ready wording.
TEST(PermissionWindow, HeaderPerCount)
{
    struct Case {
        bool listen, trusted;
        QString kicker, title;
    };
    const Case cases[] = {
        {false, false, "0 of 2", "Two Things from the Desktop"},
        {true, false, "1 of 2", "One to Go"},
        {true, true, "Permissions", "Typlark Is Ready"},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.probe.listen = c.listen;
        f.probe.trusted = c.trusted;
        PermissionState state(f.probe, f.scheduler);
        EXPECT_EQ(PermissionWindow::kickerText(state), c.kicker);
        EXPECT_EQ(PermissionWindow::titleText(state), c.title);
    }
}

// With all three granted there is no third row, so there are two Settings… buttons, one per row,
// two Granted pills, and Done.
TEST(PermissionWindow, ReadyShowsOnlyDone)
{
    Fixture f;
    f.probe.listen = true;
    f.probe.trusted = true;
    f.probe.post = true;
    PermissionState state(f.probe, f.scheduler);
    PermissionWindow window(state, f.deps());
    EXPECT_EQ(buttons(window), QStringList({"Settings\u2026", "Settings\u2026", "Done"}));
    EXPECT_EQ(pills(window), QStringList({"Granted", "Granted"}));
    save(window, "permission-window-ready.png");
}

// With both granted and an editor to open, the window offers it as the next
// step; opening it closes the window.
TEST(PermissionWindow, ReadyOffersTheEditorBesideDone)
{
    // Runs once per appearance. The window is shown and exposed before the click, and because
    // openEditor is set, an Open Editor button appears before Done.
    for (const auto appearance : {typlark::ui::Appearance::Light, typlark::ui::Appearance::Dark}) {
        Fixture f;
        f.probe.listen = true;
        f.probe.trusted = true;
        f.probe.post = true;
        int editorOpened = 0;
        auto deps = f.deps();
        deps.openEditor = [&editorOpened] { ++editorOpened; };
        PermissionState state(f.probe, f.scheduler);
        PermissionWindow window(state, deps);
        typlark::ui::applyAppearance(window, appearance);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(buttons(window), QStringList({"Settings\u2026", "Settings\u2026", "Open Editor", "Done"}));
        save(window,
             QStringLiteral("permission-window-ready-editor-%1.png")
                 .arg(appearance == typlark::ui::Appearance::Light ? "light" : "dark"));
        // The button is found by its object name, so renaming that object breaks this lookup.
        auto* open = window.findChild<QAbstractButton*>(QStringLiteral("openEditor"));
        ASSERT_NE(open, nullptr);
        QTest::mouseClick(open, Qt::LeftButton);
        EXPECT_EQ(editorOpened, 1);
        EXPECT_FALSE(window.isVisible());
    }
}

// Starts with both rows not granted and a Re-check button. After the probe starts listening and a
// competitor appears, one tick asks for one competitor recheck, updates the first pill, and adds a
// Quit button named after the competitor.
TEST(PermissionWindow, TickPicksUpAGrantAndTheCompetitor)
{
    Fixture f;
    PermissionState state(f.probe, f.scheduler);
    PermissionWindow window(state, f.deps());
    EXPECT_EQ(pills(window), QStringList({"Not Granted", "Not Granted"}));
    EXPECT_TRUE(buttons(window).contains("Re-check"));
    save(window, "permission-window-none.png");

    f.probe.listen = true;
    f.competitor = QStringLiteral("Espanso");
    window.tick();
    EXPECT_EQ(f.competitorChecks, 1);
    EXPECT_EQ(pills(window), QStringList({"Granted", "Not Granted"}));
    EXPECT_TRUE(buttons(window).contains("Quit Espanso"));
    save(window, "permission-window-one-competitor.png");

    window.startRechecking();
    EXPECT_TRUE(window.isRechecking());
    // The window is shown before close so that closing acts on a visible window, which must stop
    // rechecking.
    window.show();
    window.close();
    EXPECT_FALSE(window.isRechecking());
}

// Trusted at launch with keystrokes refused adds a third row whose pill reads Off. While one grant
// is asking, every Grant… or Asking… button is disabled, and after 3 s the asking row returns to
// Not Granted.
TEST(PermissionWindow, AskingDisablesEveryGrantAndRefusedKeystrokesShowARow)
{
    Fixture f;
    f.probe.trusted = true; // trusted at launch, keystrokes refused since then
    f.probe.post = false;
    PermissionState state(f.probe, f.scheduler);
    PermissionWindow window(state, f.deps());
    EXPECT_EQ(pills(window), QStringList({"Not Granted", "Granted", "Off"}));

    state.grant(Kind::inputMonitoring);
    EXPECT_EQ(pills(window), QStringList({"Asking\u2026", "Granted", "Off"}));
    for (auto* b : window.findChildren<QAbstractButton*>()) {
        if (b->text() == "Grant\u2026" || b->text() == "Asking\u2026") {
            EXPECT_FALSE(b->isEnabled());
        }
    }
    save(window, "permission-window-asking.png");
    f.scheduler.advance(std::chrono::seconds(3));
    EXPECT_EQ(pills(window), QStringList({"Not Granted", "Granted", "Off"}));
    save(window, "permission-window-attempted.png");
}

// The probe's blocked reason must appear as one of the window's labels.
TEST(PermissionWindow, BlockedSessionSaysWhy)
{
    Fixture f;
    f.probe.blocked = "This is a Wayland session without access to an X display, so Typlark can neither notice nor "
                      "type keys here; log in to an X11 session to use it.";
    PermissionState state(f.probe, f.scheduler);
    PermissionWindow window(state, f.deps());
    bool found = false;
    for (auto* l : window.findChildren<QLabel*>()) {
        found = found || l->text().startsWith("This is a Wayland session");
    }
    EXPECT_TRUE(found);
    save(window, "permission-window-wayland.png");
}

// Every combination of attempted or not and Settings pane present or not is checked: no button,
// label or pill may contain any of the words in macWords. Settings… buttons appear one per shown
// row when the pane exists and not at all otherwise.
TEST(PermissionWindow, LinuxWordsOnlyAndNoSettingsLinkWithoutSettings)
{
    const QStringList macWords{"Input Monitoring",
                               "Send Keystrokes",
                               "System Settings",
                               "flip its switch",
                               "Two Switches",
                               "menu bar",
                               "macOS"};
    for (const bool attempted : {false, true}) {
        for (const bool paneExists : {true, false}) {
            Fixture f;
            f.probe.paneExists = paneExists;
            f.probe.post = false;
            f.probe.trusted = true;
            PermissionState state(f.probe, f.scheduler);
            if (attempted) {
                state.grant(Kind::inputMonitoring);
                f.scheduler.advance(std::chrono::seconds(3));
            }
            PermissionWindow window(state, f.deps());
            QStringList shown = buttons(window);
            for (auto* label : window.findChildren<QLabel*>()) {
                shown << label->text();
            }
            shown << pills(window);
            for (const QString& text : shown) {
                for (const QString& word : macWords) {
                    EXPECT_FALSE(text.contains(word)) << text.toStdString();
                }
            }
            // The cast makes the row count the same type that QStringList::count returns, so
            // EXPECT_EQ compares like with like.
            const auto rows = static_cast<qsizetype>(PermissionRows::shownKinds(state).size());
            EXPECT_EQ(buttons(window).count(QStringLiteral("Settings\u2026")), paneExists ? rows : 0) << paneExists;
        }
    }
}

// Every Tab stop of the window changes what is shown, in both appearances.
TEST(PermissionWindow, TabShowsWhereTheFocusIs)
{
    // Presses Tab up to 20 times and stops once focus is lost or returns to a widget already
    // visited, which means the cycle is complete. Each new focus must change the window's picture,
    // and at least three stops are required.
    for (const auto appearance : {typlark::ui::Appearance::Light, typlark::ui::Appearance::Dark}) {
        Fixture f;
        f.competitor = QStringLiteral("Espanso");
        PermissionState state(f.probe, f.scheduler);
        PermissionWindow window(state, f.deps());
        typlark::ui::applyAppearance(window, appearance);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        const QString suffix = appearance == typlark::ui::Appearance::Light ? "light" : "dark";
        QImage last = window.grab().toImage();
        std::vector<QWidget*> visited;
        for (int i = 0; i < 20; ++i) {
            // Before anything has focus, the Tab goes to the window itself.
            QWidget* from = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
            QTest::keyClick(from, Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            if (!now || std::find(visited.begin(), visited.end(), now) != visited.end()) {
                break;
            }
            visited.push_back(now);
            const QImage shot = window.grab().toImage();
            EXPECT_NE(shot, last) << "no visible focus on " << now->metaObject()->className() << " "
                                  << now->accessibleName().toStdString();
            // Only the first focus state is saved as an image per appearance.
            if (visited.size() == 1) {
                save(window, "permission-window-focus-" + suffix + ".png");
            }
            last = shot;
        }
        EXPECT_GE(visited.size(), 3u);
    }
}

// The window moves by its body, not only by the window manager's title bar.
TEST(PermissionWindow, ADragOnTheBackgroundMovesIt)
{
    // The window is shown and events are processed so it has its final size before the drag; the
    // drag starts 6 px inside the bottom-right corner.
    Fixture f;
    PermissionState state(f.probe, f.scheduler);
    PermissionWindow window(state, f.deps());
    window.show();
    QApplication::processEvents();
    EXPECT_TRUE(typlark::test::followsADragAt(window, QPoint(window.width() - 6, window.height() - 6)));
}
