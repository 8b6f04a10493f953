// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/menubar/MenuAccessibility.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QApplication>

#include "app/menubar/StatusMenu.h"
#include "app/menubar/TrailingMenuRow.h"

namespace typlark::app {

namespace {

// Presents a TrailingMenuRow as a menu item with a single press action.
class MenuRowAccessible : public QAccessibleWidget {
public:
    explicit MenuRowAccessible(TrailingMenuRow* row)
        : QAccessibleWidget(row, QAccessible::MenuItem)
    {
    }

    QStringList actionNames() const override { return {pressAction()}; }

    // Emits the row's activated signal only for the press action and only while the row is
    // enabled; any other action name does nothing.
    void doAction(const QString& name) override
    {
        if (name == pressAction() && widget()->isEnabled()) {
            emit static_cast<TrailingMenuRow*>(widget())->activated();
        }
    }

    // Focus follows the row's highlight rather than keyboard focus, so the row a screen reader
    // reports as focused is the highlighted one. Every row reports itself focusable.
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.focusable = true;
        s.focused = static_cast<const TrailingMenuRow*>(widget())->isHighlighted();
        return s;
    }
};

// The application's children on the bus: Qt leaves popups out of them (its
// own menus announce themselves otherwise), which hides the tray menu from
// anyone who reads the tree. An open tray menu is listed after the windows.
class ApplicationAccessible : public QAccessibleApplication {
public:
    // Qt's own children plus every visible status menu.
    int childCount() const override { return QAccessibleApplication::childCount() + int(openMenus().size()); }

    // Indices below Qt's count go to Qt; the rest index the open menus. With 2 windows and 1 open
    // menu, index 2 is the menu and index 3 gives null.
    QAccessibleInterface* child(int index) const override
    {
        const int windows = QAccessibleApplication::childCount();
        if (index < windows) {
            return QAccessibleApplication::child(index);
        }
        const QList<QWidget*> menus = openMenus();
        return index - windows < menus.size() ? QAccessible::queryAccessibleInterface(menus.at(index - windows))
                                              : nullptr;
    }

    // Qt's own answer wins. Otherwise the child's object is looked up among the open menus and
    // offset by Qt's count; a null child or an unlisted object gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (const int index = QAccessibleApplication::indexOfChild(child); index >= 0) {
            return index;
        }
        const int at = child ? int(openMenus().indexOf(qobject_cast<QWidget*>(child->object()))) : -1;
        return at < 0 ? -1 : QAccessibleApplication::childCount() + at;
    }

private:
    // Rebuilt on every call, so a menu opening or closing between calls shifts the indices past
    // Qt's children.
    static QList<QWidget*> openMenus()
    {
        QList<QWidget*> menus;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && qobject_cast<StatusMenu*>(window)) {
                menus.push_back(window);
            }
        }
        return menus;
    }
};

// Null is returned for anything this factory does not handle, which leaves it to Qt's own
// interfaces.
QAccessibleInterface* menuFactory(const QString& className, QObject* object)
{
    if (object && object == QCoreApplication::instance()) {
        return new ApplicationAccessible;
    }
    if (!object || !object->isWidgetType()) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    // Qt asks again with each base class name, so the UpdateMenuRow name is matched here too. The
    // widget must still be a TrailingMenuRow.
    if (auto* row = qobject_cast<TrailingMenuRow*>(widget); row
        && (className == QLatin1String("typlark::app::TrailingMenuRow")
            || className == QLatin1String("typlark::app::UpdateMenuRow"))) {
        return new MenuRowAccessible(row);
    }
    if (className == QLatin1String("typlark::app::StatusMenu")) {
        return new QAccessibleWidget(widget, QAccessible::PopupMenu);
    }
    return nullptr;
}

} // namespace

// The static's initializer runs only once, so calling this again does not install the factory a
// second time.
void installMenuAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(menuFactory);
        return true;
    }();
    (void)installed;
}

} // namespace typlark::app
