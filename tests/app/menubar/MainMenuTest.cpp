// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>

#include <memory>

#include "app/windows/MainMenu.h"

using typlark::app::MainMenu;
using typlark::app::MainMenuActions;

namespace {

// Flattens a menu into the text of each action, with "-" standing for each separator, so a whole
// menu layout can be checked against one QStringList in a single assertion.
QStringList titles(const QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions()) {
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    return out;
}

} // namespace

// Only expansionEnabled, toggleExpansion and settings get handlers here, so every other command
// with a handler slot should come out disabled, while the test also pins the order of top-level
// menus and items, their shortcuts, and how the pause item is relabelled.
TEST(MainMenu, MenusAndKeys)
{
    // The lambdas capture these by reference: toggleExpansion flips enabled, so after one trigger
    // expansionEnabled reports false, and toggles counts how often the menu called back.
    bool enabled = true;
    int toggles = 0;
    MainMenuActions actions;
    actions.expansionEnabled = [&] { return enabled; };
    actions.toggleExpansion = [&] {
        ++toggles;
        enabled = !enabled;
    };
    actions.settings = [] {};
    // The unique_ptr owns the returned bar, so the bar and the menus under it are deleted when the
    // test ends.
    std::unique_ptr<QMenuBar> bar(MainMenu::build(actions));

    QStringList menus;
    for (QAction* a : bar->actions()) {
        menus << a->text();
    }
    // Each opens with Alt and its underlined letter.
    EXPECT_EQ(menus, QStringList({"&Typlark", "&File", "&Edit", "&View", "&Window", "&Help"}));

    // The checks index actions by position, so the first top-level action must carry the
    // application menu.
    QMenu* app = bar->actions()[0]->menu();
    EXPECT_EQ(titles(app),
              QStringList({"About Typlark", "Check for Updates\u2026", "-", "Settings\u2026", "Pause Expansion", "-",
                           "Quit Typlark"}));
    // actions() counts separators too, so index 3 is "Settings…" (About, Check for Updates,
    // separator, Settings).
    EXPECT_EQ(app->actions()[3]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // Commands without a handler are disabled.
    EXPECT_FALSE(app->actions()[0]->isEnabled());
    // Settings has a handler, so it is enabled, unlike About at index 0, which has none.
    EXPECT_TRUE(app->actions()[3]->isEnabled());

    // Pausing from the menu: the next opening says Resume.
    app->actions()[4]->trigger();
    // Index 4 is the pause item; one trigger ran toggleExpansion once, leaving enabled false.
    EXPECT_EQ(toggles, 1);
    // aboutToShow is emitted by hand, as opening the menu would, and only after it is the label
    // read; with expansion now off it must read Resume.
    emit app->aboutToShow();
    EXPECT_EQ(app->actions()[4]->text(), "Resume Expansion");

    // Index 2 of the bar is Edit; within it, index 6 is "Paste as Plain Text", counting the
    // separator after Redo.
    QMenu* edit = bar->actions()[2]->menu();
    EXPECT_EQ(titles(edit),
              QStringList({"Undo", "Redo", "-", "Cut", "Copy", "Paste", "Paste as Plain Text", "Delete", "Select All",
                           "-", "Find"}));
    EXPECT_EQ(edit->actions()[6]->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    // The last Edit item, Find, is a submenu whose first two actions carry Ctrl+F and
    // Ctrl+Shift+F.
    QMenu* find = edit->actions().back()->menu();
    EXPECT_EQ(find->actions()[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    EXPECT_EQ(find->actions()[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    // The desktop's names and keys.
    QMenu* view = bar->actions()[3]->menu();
    EXPECT_EQ(view->actions().back()->text(), "Full Screen");
    EXPECT_EQ(view->actions().back()->shortcut(), QKeySequence(Qt::Key_F11));
    // The Window menu holds exactly these two items, with no separators.
    EXPECT_EQ(titles(bar->actions()[4]->menu()), QStringList({"Minimize", "Maximize"}));
    QMenu* help = bar->actions()[5]->menu();
    EXPECT_EQ(help->actions()[0]->shortcut(), QKeySequence(Qt::Key_F1));
    // File ends with Close Window on Ctrl+W.
    QMenu* file = bar->actions()[1]->menu();
    EXPECT_EQ(file->actions().back()->text(), "Close Window");
    EXPECT_EQ(file->actions().back()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
}
