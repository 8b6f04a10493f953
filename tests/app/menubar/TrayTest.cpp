// SPDX-License-Identifier: GPL-3.0-or-later
// On the test desktop (Xvfb with trayer as the tray host): the mark shows
// up in the tray, a click on it opens our menu, and each state's menu is
// photographed.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>

#include "app/menubar/StatusItemController.h"
#include "app/menubar/StatusMenu.h"
#include "core/ManualScheduler.h"

using namespace typlark::app;

namespace {

void xdotool(const QStringList& args)
{
    QProcess::execute(QStringLiteral("xdotool"), args);
}

void shootScreen(const QString& name)
{
    QDir().mkpath(TYPLARK_TEST_OUTPUT);
    QProcess::execute(
        QStringLiteral("import"),
        {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral(TYPLARK_TEST_OUTPUT "/") + name});
}

} // namespace

TEST(Tray, MarkAppearsAndAClickOpensTheMenu)
{
    ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000))
        << "no tray host on this display";

    typlark::core::ManualClock clock;
    typlark::core::ManualScheduler scheduler(clock);
    std::vector<StatusMenuAction> performed;
    MenuBarState state = MenuBarState::normal();
    StatusItemController::Dependencies deps;
    deps.inputs = [&] {
        StatusMenuInputs in;
        in.state = state;
        in.version = "1.0";
        in.searchShortcut = "Ctrl+Alt+Space";
        in.missingPermissions = "Accessibility";
        in.expansionEnabled = state.kind != MenuBarState::Kind::disabled;
        return in;
    };
    deps.perform = [&](StatusMenuAction a) { performed.push_back(a); };
    StatusItemController item(deps, scheduler);

    ASSERT_TRUE(QTest::qWaitFor([&] { return item.trayGeometry().isValid() && item.trayGeometry().x() > 0; }, 10000));
    const QRect mark = item.trayGeometry();
    EXPECT_GE(mark.width(), 8);

    struct Shot {
        MenuBarState state;
        const char* file;
    };
    const Shot shots[] = {
        {MenuBarState::normal(), "tray-menu-normal.png"},
        {MenuBarState::disabled(), "tray-menu-disabled.png"},
        {MenuBarState::permissionMissing(), "tray-menu-permission-missing.png"},
        {MenuBarState::secureInputHeldBy("Firefox"), "tray-menu-secure-input.png"},
    };
    for (const auto& shot : shots) {
        SCOPED_TRACE(shot.file);
        state = shot.state;
        item.apply(state);
        ASSERT_TRUE(QTest::qWaitFor([&] { return item.trayGeometry().isValid(); }, 5000));
        const QPoint centre = mark.center();
        xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return item.menu()->isVisible(); }, 5000));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(item.menu(), 5000));
        // The menu sits on screen, below the mark.
        EXPECT_GE(item.menu()->geometry().top(), mark.bottom());
        shootScreen(shot.file);
        item.menu()->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !item.menu()->isVisible(); }, 2000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return item.reopenGuardOver(); }, 2000));
    }

    // A click on the mark while the menu is open closes it for good.
    const auto clickMark = [&] {
        xdotool({QStringLiteral("mousemove"), QString::number(mark.center().x()), QString::number(mark.center().y()),
                 QStringLiteral("click"), QStringLiteral("1")});
    };
    clickMark();
    ASSERT_TRUE(QTest::qWaitFor([&] { return item.menu()->isVisible(); }, 5000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(item.menu(), 5000));
    clickMark();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !item.menu()->isVisible(); }, 2000));
    // Past the time in which the same click could have opened it again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return item.reopenGuardOver(); }, 2000));
    EXPECT_FALSE(item.menu()->isVisible());

    // A row click acts and closes the menu.
    xdotool({QStringLiteral("mousemove"), QString::number(mark.center().x()), QString::number(mark.center().y()),
             QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return item.menu()->isVisible(); }, 5000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(item.menu(), 5000));
    QWidget* quitRow = nullptr;
    for (QWidget* w : item.menu()->findChildren<QWidget*>()) {
        if (w->accessibleName() == QStringLiteral("Quit Typlark, Ctrl+Q")) {
            quitRow = w;
        }
    }
    ASSERT_NE(quitRow, nullptr);
    const QPoint at = quitRow->mapToGlobal(quitRow->rect().center());
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
             QStringLiteral("1")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !performed.empty(); }, 5000));
    EXPECT_EQ(performed, std::vector<StatusMenuAction>{StatusMenuAction::quit});
    EXPECT_FALSE(item.menu()->isVisible());
}
