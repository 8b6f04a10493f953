// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DeckLineEdit.h"

#include <QPainter>

#include "ui/FieldFrame.h"
#include "ui/Typo.h"

namespace typlark::ui {

DeckLineEdit::DeckLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setFrame(false);
    // The body size of the other field controls, not the desktop default.
    setFont(Typo::body());
    // QLineEdit keeps 2 pixels of its own inside the text margins.
    setTextMargins(6, 0, 6, 0);
    setFixedHeight(28);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
}

void DeckLineEdit::paintEvent(QPaintEvent* event)
{
    {
        QPainter p(this);
        paintFieldFrame(p, *this, rect(), 6);
    }
    QLineEdit::paintEvent(event);
}

} // namespace typlark::ui
