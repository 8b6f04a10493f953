// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTest>

#include "app/menubar/MenuBanner.h"
#include "app/menubar/MenuHeader.h"
#include "app/menubar/StatusMenu.h"
#include "app/menubar/TrailingMenuRow.h"
#include "app/menubar/UpdateMenuRow.h"

using namespace typlark::app;

namespace {

// Permission text is filled in for every state so the permission-missing rows have words to show;
// the other states do not use it.
StatusMenuInputs inputs(MenuBarState state)
{
    StatusMenuInputs in;
    in.state = state;
    in.version = "1.0";
    in.searchShortcut = "Ctrl+Alt+Space";
    in.missingPermissions = "Keyboard Listening and Accessibility";
    in.anyPermissionMissing = true;
    return in;
}

// Screenshots are saved to the build's output folder as artifacts for people to look at; whether
// the save succeeds is not checked.
void save(QWidget& widget, const QString& name)
{
    QDir().mkpath(TYPLARK_TEST_OUTPUT);
    widget.grab().save(QStringLiteral(TYPLARK_TEST_OUTPUT "/") + name);
}

// Keeps only visible widgets whose parent is the menu itself, the rows whose widths the
// common-width rule sets.
std::vector<QWidget*> rowsOf(const StatusMenu& menu)
{
    std::vector<QWidget*> rows;
    for (QObject* child : menu.children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && !w->isHidden() && w->parentWidget() == &menu) {
            rows.push_back(w);
        }
    }
    return rows;
}

} // namespace

TEST(TrailingMenuRow, CapsAndNeededWidth)
{
    // A one-letter cap is at least 19 pixels wide, and an empty key string takes no width.
    EXPECT_GE(TrailingMenuRow::capWidth("K"), 19);
    EXPECT_EQ(TrailingMenuRow::capsWidth(""), 0);
    const int three = TrailingMenuRow::capsWidth("Ctrl+Alt+Space");
    // Three caps cost their own widths plus 2 pixels each: capsWidth adds 2 * 3 = 6 to the sum.
    EXPECT_EQ(three,
              TrailingMenuRow::capWidth("Ctrl") + TrailingMenuRow::capWidth("Alt") + TrailingMenuRow::capWidth("Space")
                  + 2 * 3);
    const auto none = TrailingMenuRow::Trailing::none();
    const int plain = TrailingMenuRow::neededWidth("Quit Typlark", none, false);
    // plain is already an int, so the ceil and the trailing term cancel and the -21 and +21 cancel
    // too. Adding keys widens the row by exactly capsWidth("Ctrl+Q") plus 24.
    EXPECT_EQ(TrailingMenuRow::neededWidth("Quit Typlark", TrailingMenuRow::Trailing::keys("Ctrl+Q"), false),
              static_cast<int>(std::ceil(plain - 21 + TrailingMenuRow::capsWidth("Ctrl+Q") + 24 + 21)) + 0
                  - (plain - static_cast<int>(std::ceil(plain))));
    EXPECT_GT(TrailingMenuRow::neededWidth("Quit Typlark", none, true), plain);
}

TEST(StatusMenu, CommonWidthRule)
{
    // Short rows: the minimum.
    StatusMenuInputs in = inputs(MenuBarState::normal());
    in.searchShortcut = "Ctrl+K";
    auto rows = buildStatusMenuRows(in);
    // The second argument is the header's natural width. Short rows with a 200 px header give the
    // 280 px floor, and a 302 px header raises the width to 302.
    EXPECT_EQ(StatusMenu::commonWidthFor(rows, 200), 280);
    // The header's natural width counts.
    EXPECT_EQ(StatusMenu::commonWidthFor(rows, 302), 302);
    // A long warning row widens every row.
    in.lastProblem = StatusMenuInputs::Problem{
        "The snippet could not be typed because the window closed before Typlark was done", "", 1};
    rows = buildStatusMenuRows(in);
    // With a header width of 0, the long problem row's own neededWidth becomes the width of the
    // whole menu.
    const int wide = StatusMenu::commonWidthFor(rows, 0);
    EXPECT_GT(wide, 280);
    EXPECT_EQ(wide,
              TrailingMenuRow::neededWidth(QString::fromStdString(in.lastProblem->message),
                                           TrailingMenuRow::Trailing::none(), true));

    // An empty action callback is enough, since this menu is only measured.
    StatusMenu menu({});
    menu.rebuild(rows, typlark::ui::Appearance::Light);
    for (QWidget* row : rowsOf(menu)) {
        EXPECT_EQ(row->width(), menu.commonWidth()) << row->metaObject()->className();
    }
}

// The row's activated signal is emitted directly. The menu must hide and pass newSnippet to the
// callback exactly once.
TEST(StatusMenu, ClickingARowClosesAndActs)
{
    std::vector<StatusMenuAction> done;
    StatusMenu menu([&](StatusMenuAction a) { done.push_back(a); });
    menu.rebuild(buildStatusMenuRows(inputs(MenuBarState::normal())), typlark::ui::Appearance::Light);
    menu.popUp(QPoint(10, 10));
    ASSERT_TRUE(menu.isVisible());
    for (auto* row : menu.findChildren<TrailingMenuRow*>()) {
        if (row->title() == "New Snippet") {
            emit row->activated();
        }
    }
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(done, std::vector<StatusMenuAction>{StatusMenuAction::newSnippet});
}

// The update row is a command like the others: the first Down lights it (it
// stands above About), Return or a click closes the menu and asks for the
// update window.
TEST(StatusMenu, TheUpdateRowIsReachedByTheKeyboardAndByAClick)
{
    // Each appearance builds fresh menus, so highlight and focus checks run against both palettes.
    for (const auto appearance : {typlark::ui::Appearance::Light, typlark::ui::Appearance::Dark}) {
        const QString suffix = appearance == typlark::ui::Appearance::Light ? "light" : "dark";
        StatusMenuInputs in = inputs(MenuBarState::normal());
        in.update = StatusMenuInputs::Update{"v9.9 Available", "Click to learn more\u2026"};

        std::vector<StatusMenuAction> done;
        StatusMenu menu([&](StatusMenuAction a) { done.push_back(a); });
        menu.rebuild(buildStatusMenuRows(in), appearance);
        menu.popUp(QPoint(10, 10));
        // Key clicks go to the active window, so the test waits until the popup is active before
        // pressing keys.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&menu));
        auto* update = menu.findChild<UpdateMenuRow*>();
        ASSERT_NE(update, nullptr);
        // The accessible name joins the title and subtitle with ", ".
        EXPECT_EQ(update->accessibleName(), "v9.9 Available, Click to learn more\u2026");
        // A screen reader sees a menu of menu items it can press.
        QAccessibleInterface* menuFace = QAccessible::queryAccessibleInterface(&menu);
        ASSERT_NE(menuFace, nullptr);
        EXPECT_EQ(menuFace->role(), QAccessible::PopupMenu);
        QAccessibleInterface* rowFace = QAccessible::queryAccessibleInterface(update);
        ASSERT_NE(rowFace, nullptr);
        EXPECT_EQ(rowFace->role(), QAccessible::MenuItem);
        EXPECT_EQ(rowFace->text(QAccessible::Name), "v9.9 Available, Click to learn more\u2026");
        ASSERT_NE(rowFace->actionInterface(), nullptr);
        EXPECT_TRUE(rowFace->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        for (auto* row : menu.findChildren<TrailingMenuRow*>()) {
            EXPECT_EQ(QAccessible::queryAccessibleInterface(row)->role(), QAccessible::MenuItem)
                << row->title().toStdString();
        }
        const QImage plain = update->grab().toImage();
        // The update row stands above About, so the first Down lights it, the second moves past
        // it, and Up comes back before Return.
        QTest::keyClick(&menu, Qt::Key_Down);
        EXPECT_TRUE(update->isHighlighted());
        EXPECT_NE(update->grab().toImage(), plain) << "the lit row looks the same";
        save(menu, "status-menu-update-row-" + suffix + ".png");
        QTest::keyClick(&menu, Qt::Key_Down);
        EXPECT_FALSE(update->isHighlighted());
        QTest::keyClick(&menu, Qt::Key_Up);
        QTest::keyClick(&menu, Qt::Key_Return);
        EXPECT_EQ(done, std::vector<StatusMenuAction>{StatusMenuAction::showUpdates});
        EXPECT_FALSE(menu.isVisible());

        // Pressed through accessibility, as a click would.
        done.clear();
        // A fresh menu each time, since acting closes the previous one.
        StatusMenu pressed([&](StatusMenuAction a) { done.push_back(a); });
        pressed.rebuild(buildStatusMenuRows(in), appearance);
        pressed.popUp(QPoint(10, 10));
        QAccessible::queryAccessibleInterface(pressed.findChild<UpdateMenuRow*>())
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(done, std::vector<StatusMenuAction>{StatusMenuAction::showUpdates});
        EXPECT_FALSE(pressed.isVisible());

        done.clear();
        StatusMenu clicked([&](StatusMenuAction a) { done.push_back(a); });
        clicked.rebuild(buildStatusMenuRows(in), appearance);
        clicked.popUp(QPoint(10, 10));
        update = clicked.findChild<UpdateMenuRow*>();
        ASSERT_NE(update, nullptr);
        // A real mouse click at the row's centre must give the same action as Return and as the
        // accessibility press.
        QTest::mouseClick(update, Qt::LeftButton, {}, update->rect().center());
        EXPECT_EQ(done, std::vector<StatusMenuAction>{StatusMenuAction::showUpdates});
        EXPECT_FALSE(clicked.isVisible());
    }
}

TEST(StatusMenu, ScreenshotsOfEveryState)
{
    struct Shot {
        const char* file;
        MenuBarState state;
        typlark::ui::Appearance appearance;
    };
    const Shot shots[] = {
        {"status-menu-normal.png", MenuBarState::normal(), typlark::ui::Appearance::Light},
        {"status-menu-disabled.png", MenuBarState::disabled(), typlark::ui::Appearance::Light},
        {"status-menu-permission-missing.png", MenuBarState::permissionMissing(), typlark::ui::Appearance::Light},
        {"status-menu-secure-input.png", MenuBarState::secureInputHeldBy("Firefox"), typlark::ui::Appearance::Dark},
    };
    for (const auto& shot : shots) {
        StatusMenuInputs in = inputs(shot.state);
        // Expansion counts as enabled in every state except disabled, matching what the controller
        // derives from the state.
        in.expansionEnabled = shot.state.kind != MenuBarState::Kind::disabled;
        // The secure-input shot also carries a banner, conflicts and an update, so one picture
        // shows a crowded menu in the dark appearance.
        if (shot.state.kind == MenuBarState::Kind::secureInput) {
            in.competitor = "Espanso";
            in.conflictClusters = 2;
            in.conflictRules = 5;
            in.update = StatusMenuInputs::Update{"Typlark 1.1 is ready", "Install and relaunch"};
        }
        StatusMenu menu({});
        menu.rebuild(buildStatusMenuRows(in), shot.appearance);
        menu.adjustSize();
        // 280 is the same floor that commonWidthFor gives short rows.
        EXPECT_GE(menu.width(), 280);
        save(menu, shot.file);
    }
}

TEST(StatusMenu, TheKeyCapsActWhileTheMenuIsOpen)
{
    struct Case {
        Qt::Key key;
        StatusMenuAction action;
    };
    const std::vector<Case> cases{{Qt::Key_Comma, StatusMenuAction::showSettings},
                                  {Qt::Key_N, StatusMenuAction::newSnippet},
                                  {Qt::Key_E, StatusMenuAction::openEditor},
                                  {Qt::Key_Q, StatusMenuAction::quit}};
    for (const auto& c : cases) {
        std::vector<StatusMenuAction> done;
        StatusMenu menu([&](StatusMenuAction a) { done.push_back(a); });
        menu.rebuild(buildStatusMenuRows(inputs(MenuBarState::normal())), typlark::ui::Appearance::Light);
        menu.popUp(QPoint(10, 10));
        // Each key is sent with Ctrl straight to the open menu; it must act once and close the
        // menu.
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::ControlModifier);
        QApplication::sendEvent(&menu, &press);
        EXPECT_EQ(done, std::vector<StatusMenuAction>{c.action}) << c.key;
        EXPECT_FALSE(menu.isVisible());
    }
    // A plain letter does nothing.
    std::vector<StatusMenuAction> done;
    StatusMenu menu([&](StatusMenuAction a) { done.push_back(a); });
    menu.rebuild(buildStatusMenuRows(inputs(MenuBarState::normal())), typlark::ui::Appearance::Light);
    menu.popUp(QPoint(10, 10));
    // Q without Ctrl must not quit; only the modified keys are shortcuts.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier);
    QApplication::sendEvent(&menu, &press);
    EXPECT_TRUE(done.empty());
}

// The keyboard shows where it is in the menu: the arrows light a row, Tab
// reaches a banner's links (with the focus plate), Return acts on the link.
TEST(StatusMenu, KeyboardFocusIsVisibleOnRowsAndBannerLinks)
{
    for (const auto appearance : {typlark::ui::Appearance::Light, typlark::ui::Appearance::Dark}) {
        std::vector<StatusMenuAction> done;
        StatusMenu menu([&](StatusMenuAction a) { done.push_back(a); });
        StatusMenuInputs in = inputs(MenuBarState::normal());
        // A competitor gives the menu a banner, and the banner holds the links that Tab should
        // reach.
        in.competitor = "Espanso";
        menu.rebuild(buildStatusMenuRows(in), appearance);
        menu.popUp(QPoint(10, 10));
        ASSERT_TRUE(QTest::qWaitForWindowActive(&menu));
        const QString suffix = appearance == typlark::ui::Appearance::Light ? "light" : "dark";

        auto rows = menu.findChildren<TrailingMenuRow*>();
        ASSERT_FALSE(rows.empty());
        // The first TrailingMenuRow found is the one the first Down lights; plain is its look
        // before that.
        const QImage plain = rows.front()->grab().toImage();
        QTest::keyClick(&menu, Qt::Key_Down);
        EXPECT_TRUE(rows.front()->isHighlighted());
        EXPECT_NE(rows.front()->grab().toImage(), plain);
        save(menu, "status-menu-focus-row-" + suffix + ".png");

        // Tab moves focus from the lit row to a button inside the MenuBanner and drops the row's
        // highlight.
        QTest::keyClick(&menu, Qt::Key_Tab);
        auto* link = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        ASSERT_NE(link, nullptr) << "Tab does not reach the banner's links";
        EXPECT_NE(dynamic_cast<MenuBanner*>(link->parentWidget()), nullptr);
        EXPECT_FALSE(rows.front()->isHighlighted());
        save(menu, "status-menu-focus-link-" + suffix + ".png");
        const QImage focused = link->grab().toImage();
        // Moving focus back to the menu must change how the link looks, which proves the focus
        // plate is drawn.
        menu.setFocus();
        EXPECT_NE(link->grab().toImage(), focused) << "the link's focus does not show";

        link->setFocus(Qt::TabFocusReason);
        const QString title = link->text();
        // Return goes to the widget that holds focus, which is the link, and must give one action
        // and close the menu.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(done.size(), 1u) << title.toStdString();
        EXPECT_FALSE(menu.isVisible());
    }
}

// A light or dark switch while the menu is open: the same rows, in the new
// colours, without closing it.
TEST(StatusMenu, AnOpenMenuTakesANewAppearanceInPlace)
{
    StatusMenu menu([](StatusMenuAction) {});
    menu.rebuild(buildStatusMenuRows(inputs(MenuBarState::normal())), typlark::ui::Appearance::Light);
    menu.popUp(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    const auto rows = menu.findChildren<TrailingMenuRow*>();
    // Samples lightness 2 px from the left edge at mid height, the menu's ground colour.
    const auto ground = [&] { return menu.grab().toImage().pixelColor(2, menu.height() / 2).lightness(); };
    const int light = ground();
    menu.recolour(typlark::ui::Appearance::Dark);
    // Dark must be more than 100 lightness steps below light.
    EXPECT_LT(ground(), light - 100);
    EXPECT_TRUE(menu.isVisible());
    // The same row objects after recolour show that the rows were restyled, not built again.
    EXPECT_EQ(menu.findChildren<TrailingMenuRow*>(), rows) << "the rows were made again";
    save(menu, "status-menu-recoloured-dark.png");
}
