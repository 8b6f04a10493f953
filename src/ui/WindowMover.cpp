// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WindowMover.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace typlark::ui {

namespace {
constexpr int kMinimumDistance = 3;
}

WindowMover::WindowMover(QWidget* root)
    : QObject(root)
    , m_root(root)
{
    root->installEventFilter(this);
}

void movesWindowFromBackground(QWidget& root)
{
    new WindowMover(&root); // owned by root
}

bool WindowMover::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_root) {
        return false;
    }
    // Presses that children took never reach the root; those that reach it
    // (directly or passed up from labels and other passive children) start a drag.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) {
            m_pressAt = e->globalPosition().toPoint();
            m_systemMove = false;
            return true;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!m_pressAt || !(e->buttons() & Qt::LeftButton)) {
            break;
        }
        const QPoint mouse = e->globalPosition().toPoint();
        if (!m_startOrigin && (mouse - *m_pressAt).manhattanLength() < kMinimumDistance) {
            return true;
        }
        dragChanged(mouse);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton && m_pressAt) {
            dragEnded();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return false;
}

void WindowMover::dragChanged(const QPoint& mouse)
{
    if (m_systemMove || !m_root) {
        return;
    }
    QWidget* window = m_root->window();
    if (!window || !window->isVisible() || window->isFullScreen()) {
        return;
    }
    if (!m_startOrigin) {
        // Let the window manager move the window where it can: it knows
        // about screen edges and snapping. Without one, move it ourselves;
        // also while the window holds the keyboard (the search palette): a
        // window manager's move takes the keyboard too, is refused it, and
        // nothing would move.
        const QWidget* grabber = QWidget::keyboardGrabber();
        const bool holdsKeyboard = grabber && grabber->window() == window;
        if (QWindow* handle = window->windowHandle(); !holdsKeyboard && handle && handle->startSystemMove()) {
            m_systemMove = true;
            return;
        }
        m_startOrigin = window->pos();
        m_startMouse = mouse;
    }
    window->move(*m_startOrigin + (mouse - *m_startMouse));
}

void WindowMover::dragEnded()
{
    m_pressAt.reset();
    m_startOrigin.reset();
    m_startMouse.reset();
    m_systemMove = false;
}

} // namespace typlark::ui
