// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>

#include <cstdlib>

#include "QtPath.h"
#include "TempDir.h"
#include "app/windows/EscapableWindow.h"
#include "app/windows/TaskbarHint.h"
#include "app/windows/WindowRegistry.h"

using typlark::app::EscapableWindow;
using typlark::app::WindowRegistry;

// fitted() returns nothing when the frame already fits. A 2000-wide frame on a 1440×900 screen
// becomes 1424 wide (8 px less on each side), keeps its 600 height and is centred on (720, 450). A
// frame of exactly 1424×884 counts as fitting, so the limit is inclusive.
TEST(WindowRegistryRules, FramesTooLargeForTheScreenAreShrunkAndCentred)
{
    const QRect screen(0, 0, 1440, 900);
    EXPECT_EQ(WindowRegistry::fitted(QRect(100, 100, 800, 600), screen), std::nullopt);
    const auto wide = WindowRegistry::fitted(QRect(0, 50, 2000, 600), screen);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->size(), QSize(1424, 600));
    EXPECT_EQ(wide->center(), screen.center());
    EXPECT_EQ(WindowRegistry::fitted(QRect(0, 0, 1424, 884), screen), std::nullopt);
}

// photographSize() reads "W×H" with x or X, and "ax1200x800" also gives 1200×800. 100×100 is
// raised to the 400×300 minimum. "min" and "max" in any case give the minimum and the screen size.
// A single number, three parts or an empty string give nothing.
TEST(WindowRegistryRules, PhotographSizes)
{
    const QSize minimum(400, 300);
    const std::optional<QSize> screen = QSize(1440, 870);
    struct Case {
        const char* value;
        std::optional<QSize> expected;
    };
    const Case cases[] = {
        {"1200x800", QSize(1200, 800)}, {"1200X800", QSize(1200, 800)}, {"ax1200x800", QSize(1200, 800)},
        {"100x100", QSize(400, 300)},   {"min", QSize(400, 300)},       {"MAX", QSize(1440, 870)},
        {"1200", std::nullopt},         {"1200x800x600", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WindowRegistry::photographSize(QString::fromUtf8(c.value), minimum, screen), c.expected) << c.value;
    }
    // "max" with no known screen size gives nothing.
    EXPECT_EQ(WindowRegistry::photographSize("max", minimum, std::nullopt), std::nullopt);
}

// Only a stored false hides the entry: a missing key and an unreadable "maybe" both read as true.
TEST(WindowRegistryRules, OnlyAStoredFalseHidesTheTaskbarEntry)
{
    const typlark::test::TempDir dir;
    QSettings defaults(typlark::test::qtPath(dir / "d.ini"), QSettings::IniFormat);
    EXPECT_TRUE(WindowRegistry::readShowInDock(defaults));
    defaults.setValue("ShowInDock", "maybe");
    EXPECT_TRUE(WindowRegistry::readShowInDock(defaults));
    defaults.setValue("ShowInDock", false);
    EXPECT_FALSE(WindowRegistry::readShowInDock(defaults));
    // sync() writes the file, so the fresh QSettings reads the stored text rather than the
    // in-memory bool.
    defaults.sync();
    QSettings reread(typlark::test::qtPath(dir / "d.ini"), QSettings::IniFormat);
    EXPECT_FALSE(WindowRegistry::readShowInDock(reread));
    defaults.setValue("ShowInDock", true);
    EXPECT_TRUE(WindowRegistry::readShowInDock(defaults));
}

TEST(WindowRegistryPresent, AWindowShownAgainGetsItsFirstSizeBack)
{
    const typlark::test::TempDir dir;
    QSettings defaults(typlark::test::qtPath(dir / "d.ini"), QSettings::IniFormat);
    // The second argument answers whether windows show in the taskbar; here always.
    WindowRegistry registry(defaults, [] { return true; });
    EscapableWindow window;
    window.resize(500, 400);
    registry.present(&window);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(registry.hasOpenWindows());
    // The size at the first present() is remembered as the window's standard size.
    EXPECT_EQ(registry.standardSize(&window), QSize(500, 400));

    window.resize(700, 600);
    // Presenting a window that is already visible does not resize it.
    registry.present(&window); // still visible: keeps its size
    EXPECT_EQ(window.size(), QSize(700, 600));

    window.close();
    // Closing unregisters the window, and no open window is left.
    EXPECT_FALSE(registry.isRegistered(&window));
    EXPECT_FALSE(registry.hasOpenWindows());
    registry.present(&window);
    // Presenting it again restores the remembered 500×400, not the 700×600 it had when closed.
    EXPECT_EQ(window.size(), QSize(500, 400));
    EXPECT_TRUE(registry.isRegistered(&window));
}

TEST(WindowRegistryPresent, TheFirstShowIsCentredOnTheScreen)
{
    const typlark::test::TempDir dir;
    QSettings defaults(typlark::test::qtPath(dir / "d.ini"), QSettings::IniFormat);
    WindowRegistry registry(defaults, [] { return true; });
    // Once with an explicit size and once sized only by the layout's 300×200 content.
    for (const bool sized : {true, false}) {
        EscapableWindow window;
        auto* layout = new QVBoxLayout(&window);
        auto* content = new QWidget(&window);
        content->setFixedSize(300, 200);
        layout->addWidget(content);
        if (sized) {
            window.resize(500, 400);
        }
        registry.present(&window);
        const QRect available = window.screen()->availableGeometry();
        // A window left at the origin of the available area would show that present() never placed
        // it.
        EXPECT_NE(window.frameGeometry().topLeft(), available.topLeft()) << sized;
        // Within the frame the window system adds once it is shown.
        EXPECT_LE(std::abs(window.frameGeometry().center().x() - available.center().x()), 4) << sized;
        EXPECT_LE(std::abs(window.frameGeometry().center().y() - available.center().y()), 4) << sized;
    }
}

TEST(WindowRegistryPresent, PolicyReachesEveryWindowAndTheMenuIsBuiltOnce)
{
    const typlark::test::TempDir dir;
    QSettings defaults(typlark::test::qtPath(dir / "d.ini"), QSettings::IniFormat);
    bool show = true;
    int menus = 0;
    // applyPolicy() reads the taskbar choice from this lambda each time it runs.
    WindowRegistry registry(defaults, [&] { return show; });
    registry.setMainMenuBuilder([&] { ++menus; });
    EscapableWindow window;
    registry.present(&window);
    registry.applyPolicy();
    EXPECT_FALSE(typlark::app::skipsTaskbar(&window));
    show = false;
    registry.applyPolicy();
    // With show false, every registered window skips the taskbar, and the choice is written into
    // the defaults.
    EXPECT_TRUE(typlark::app::skipsTaskbar(&window));
    EXPECT_FALSE(WindowRegistry::readShowInDock(defaults));
    show = true;
    registry.applyPolicy();
    EXPECT_FALSE(typlark::app::skipsTaskbar(&window));
    // Three applyPolicy() calls build the main menu only once.
    EXPECT_EQ(menus, 1);
}

namespace {
// sendEvent delivers the key press synchronously, so its effect is visible on return without
// running the event loop.
void pressEscape(QWidget& window)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&window, &press);
}
} // namespace

// Escape closes the window only when no window-modal dialog and no shown child window sit above
// it.
TEST(EscapableWindowKeys, EscapeClosesUnlessASheetOrChildWindowShows)
{
    EscapableWindow window;
    window.show();
    pressEscape(window);
    EXPECT_FALSE(window.isVisible());

    window.show();
    QDialog sheet(&window);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    pressEscape(window);
    EXPECT_TRUE(window.isVisible());
    sheet.hide();

    QWidget child(&window, Qt::Window);
    child.show();
    pressEscape(window);
    EXPECT_TRUE(window.isVisible());
    child.hide();
    pressEscape(window);
    EXPECT_FALSE(window.isVisible());
}

// close() in full screen first leaves full screen; the second close() during that change is
// ignored.
TEST(EscapableWindowKeys, CloseInFullScreenLeavesFullScreenFirst)
{
    EscapableWindow window;
    window.showFullScreen();
    ASSERT_TRUE(window.isFullScreen());
    window.close();
    window.close(); // a second request while leaving changes nothing
    EXPECT_FALSE(window.isFullScreen());
    // The pending close finishes once events are processed: the window hides and the leaving flag
    // is cleared.
    QApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.closingFromFullScreen());
}

// The editor was presented last, so it ends up active whichever order bringForward() receives.
TEST(WindowRegistryPresent, BringingForwardKeepsTheWindowPresentedLastInFront)
{
    const typlark::test::TempDir dir;
    QSettings defaults(typlark::test::qtPath(dir / "d.ini"), QSettings::IniFormat);
    WindowRegistry registry(defaults, [] { return true; });
    EscapableWindow editor;
    EscapableWindow other;
    registry.present(&other);
    registry.present(&editor);
    // A forwarded request presented the editor; the activation that follows
    // brings every shown window forward, the editor still on top.
    registry.bringForward({&editor, &other});
    // Activation goes through the window system and arrives later, so the test waits up to 10 s
    // for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &editor; }, 10000))
        << (QApplication::activeWindow() ? "another window is active" : "no active window");
    registry.bringForward({&other, &editor});
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &editor; }, 10000));
}
