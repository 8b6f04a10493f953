// SPDX-License-Identifier: GPL-3.0-or-later
#include "SheetKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QWidget>

namespace typlark::app {

SheetKeys::SheetKeys(QWidget& sheet, std::function<void()> close, std::function<void()> confirm)
    : QObject(&sheet)
    , m_sheet(sheet)
    , m_close(std::move(close))
    , m_confirm(std::move(confirm))
{
    sheet.installEventFilter(this);
}

bool SheetKeys::closes(const QKeyEvent& event)
{
    if (event.key() == Qt::Key_Escape && event.modifiers() == Qt::NoModifier) {
        return true;
    }
    return event.matches(QKeySequence::Close);
}

bool SheetKeys::confirms(const QKeyEvent& event)
{
    const bool plain = event.modifiers() == Qt::NoModifier || event.modifiers() == Qt::KeypadModifier;
    return plain && (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter);
}

bool SheetKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &m_sheet) {
        return false;
    }
    // Ctrl+W is a shortcut elsewhere in the window: claimed here so the
    // sheet gets it as a key.
    if (event->type() == QEvent::ShortcutOverride && closes(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const auto& key = *static_cast<QKeyEvent*>(event);
    if (closes(key)) {
        if (m_close) {
            m_close();
        }
        return true;
    }
    if (confirms(key)) {
        // A push button with the focus is the one Return presses; switches
        // and check boxes are never pressed by it.
        auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        if (button && !button->isCheckable() && m_sheet.isAncestorOf(button) && button->isEnabled()) {
            button->click();
        } else if (m_confirm) {
            m_confirm();
        }
        return true;
    }
    return false;
}

} // namespace typlark::app
