// SPDX-License-Identifier: GPL-3.0-or-later
#include "EscapableWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QTimer>

namespace typlark::app {

// Or-ing in Qt::Window makes the widget a top-level window even when it is given a parent, so it
// is never laid out inside that parent.
EscapableWindow::EscapableWindow(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags | Qt::Window)
{
}

bool EscapableWindow::hasSheet() const
{
    // Only direct children are checked, and only a visible, window-modal top-level child counts as
    // a sheet; grandchildren and application-modal dialogs are not seen here.
    for (const QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() && child->isVisible() && child->windowModality() == Qt::WindowModal) {
            return true;
        }
    }
    return false;
}

bool EscapableWindow::hasVisibleChildWindow() const
{
    for (const QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() && child->isVisible()) {
            return true;
        }
    }
    return false;
}

void EscapableWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape counts only with no modifier held, so Shift+Escape and similar keys go on to QWidget
    // like any other key.
    const bool escape = event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier;
    // The desktop's Close Window keys (Ctrl+W) close it the same way.
    if (!escape && !event->matches(QKeySequence::Close)) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The key is accepted even when a child window blocks the close, so it does not travel on to a
    // parent widget.
    event->accept();
    if (hasSheet() || hasVisibleChildWindow()) {
        return;
    }
    close();
}

void EscapableWindow::closeEvent(QCloseEvent* event)
{
    if (!isFullScreen()) {
        QWidget::closeEvent(event);
        return;
    }
    // In full screen the close is refused for now; showNormal starts leaving full screen and
    // changeEvent closes once that has happened.
    event->ignore();
    if (m_exitPending) {
        return; // leaving full screen already; the close follows
    }
    m_exitPending = true;
    showNormal();
}

void EscapableWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && m_exitPending && !isFullScreen()) {
        // The flag is cleared before the deferred close, so closingFromFullScreen turns false and
        // a later state change cannot close the window a second time.
        m_exitPending = false;
        // Close once the state change has been handled.
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

} // namespace typlark::app
