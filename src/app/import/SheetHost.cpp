// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/import/SheetHost.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>

#include "app/editor/EditorWindowController.h"

namespace typlark::app {

namespace {

// Taken off the parent window's height so the sheet stays a little shorter than the window it sits
// on.
constexpr int margin = 24;
// The smallest height tallest() ever gives when a window height is known, however short that
// window is.
constexpr int minimum = 240;
// Used only when neither a parent window nor an editor window gives a height.
constexpr int fallback = 536;

} // namespace

// The host is a child of the sheet, so Qt deletes it along with the sheet.
SheetHost::SheetHost(QWidget& sheet, Report report)
    : QObject(&sheet)
    , m_sheet(sheet)
    , m_report(std::move(report))
{
    m_sheet.installEventFilter(this);
}

SheetHost::~SheetHost()
{
    // Stops watching the window that the host last attached to.
    if (m_parent) {
        m_parent->removeEventFilter(this);
    }
}

// Worked example: a parent height of 700 gives 676, a parent height of 200 gives 240 (176 is
// raised to the minimum), and no height at all gives 536.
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

int SheetHost::tallest(std::optional<int> parentHeight)
{
    // The editor windows are only searched when the sheet has no parent height.
    return tallest(parentHeight, parentHeight ? std::nullopt : editorHeight());
}

std::optional<int> SheetHost::editorHeight()
{
    // The first top-level editor window in the list gives the height; any later ones are not
    // looked at.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (qobject_cast<EditorWindow*>(window)) {
            return window->height();
        }
    }
    return std::nullopt;
}

bool SheetHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_sheet && (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)) {
        // Once the sheet is in place, on the next turn of the event loop.
        QTimer::singleShot(0, this, [this] { attach(); });
    } else if (watched == m_parent && event->type() == QEvent::Resize) {
        // Each resize of the watched window sends its new height to the report callback.
        report();
    }
    return QObject::eventFilter(watched, event);
}

void SheetHost::attach()
{
    if (m_parent) {
        m_parent->removeEventFilter(this);
    }
    // Watches the top-level window of the sheet's parent rather than the parent itself. The filter
    // on the old window is removed first, so a reparented sheet no longer hears resizes of the
    // window it left.
    m_parent = m_sheet.parentWidget() ? m_sheet.parentWidget()->window() : nullptr;
    if (m_parent) {
        m_parent->installEventFilter(this);
    }
    report();
}

void SheetHost::report()
{
    if (m_report) {
        // Gives no height when the sheet has no parent.
        m_report(&m_sheet, m_parent ? std::optional<int>(m_parent->height()) : std::nullopt);
    }
}

} // namespace typlark::app
