// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windows/SheetHost.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace typlark::app {

namespace {

// Heights for tallest(), in the units of widget heights: the room kept free below the window's
// height, the floor no cap goes under, and the cap used when no window height is known.
constexpr int margin = 24;
constexpr int minimum = 240;
constexpr int fallback = 536;
// Dynamic property name that markEditorWindow sets to true and editorWindow looks for on each
// top-level widget.
constexpr const char* editorMark = "typlarkEditorWindow";

} // namespace

// Parented to the sheet, so it is deleted with it. Only the sheet is watched from here; the parent
// window is watched once attach() has run.
SheetHost::SheetHost(QWidget& sheet, Report report)
    : QObject(&sheet)
    , m_sheet(sheet)
    , m_report(std::move(report))
{
    m_sheet.installEventFilter(this);
}

// The parent window can outlive this host, so its filter is taken off here; the sheet's own filter
// goes with the sheet.
SheetHost::~SheetHost()
{
    if (m_parent) {
        m_parent->removeEventFilter(this);
    }
}

// A known parent height wins over the editor's. Examples: parent 700 gives 676, parent 200 gives
// 240 (the floor), editor only 900 gives 876, neither gives 536.
int SheetHost::tallest(std::optional<int> parentHeight, std::optional<int> editor)
{
    if (parentHeight) {
        return std::max(*parentHeight - margin, minimum);
    }
    if (editor) {
        return std::max(*editor - margin, minimum);
    }
    return fallback;
}

// The editor window is searched for only when no parent height is given, because the parent's
// height would win anyway.
int SheetHost::tallest(std::optional<int> parentHeight)
{
    return tallest(parentHeight, parentHeight ? std::nullopt : editorHeight());
}

std::optional<int> SheetHost::editorHeight()
{
    if (const QWidget* window = editorWindow(false)) {
        return window->height();
    }
    return std::nullopt;
}

void SheetHost::markEditorWindow(QWidget& window)
{
    window.setProperty(editorMark, true);
}

// Returns the first top-level widget, in QApplication's order, whose property is true; with
// shownOnly, hidden marked windows are passed over.
QWidget* SheetHost::editorWindow(bool shownOnly)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->property(editorMark).toBool() && (!shownOnly || window->isVisible())) {
            return window;
        }
    }
    return nullptr;
}

bool SheetHost::eventFilter(QObject* watched, QEvent* event)
{
    // Show and ParentChange can each put the sheet under another window. A Resize counts only from
    // the window currently watched.
    if (watched == &m_sheet && (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)) {
        // Once the sheet is in place, on the next turn of the event loop.
        QTimer::singleShot(0, this, [this] { attach(); });
    } else if (watched == m_parent && event->type() == QEvent::Resize) {
        report();
    }
    return QObject::eventFilter(watched, event);
}

void SheetHost::attach()
{
    if (m_parent) {
        m_parent->removeEventFilter(this);
    }
    // The top-level window of the parent is watched, not the parent itself, since the sheet may
    // sit inside a child widget while the cap comes from the whole window.
    m_parent = m_sheet.parentWidget() ? m_sheet.parentWidget()->window() : nullptr;
    if (m_parent) {
        m_parent->installEventFilter(this);
    }
    report();
}

void SheetHost::report()
{
    if (m_report) {
        // With no parent window the report carries no height, and tallest() then uses the editor
        // window or the fallback.
        m_report(&m_sheet, m_parent ? std::optional<int>(m_parent->height()) : std::nullopt);
    }
}

} // namespace typlark::app
