// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Panel.h"

#include <QPainter>
#include <QVBoxLayout>

#include "ui/Paint.h"
#include "ui/Palette.h"

namespace typlark::ui {

Panel::Panel(const DynamicColor& tint, int padding, QWidget* parent)
    : QWidget(parent)
    , m_tint(tint)
    , m_layout(new QVBoxLayout(this))
{
    // The same padding on all four sides, with 10 pixels between rows.
    m_layout->setContentsMargins(padding, padding, padding, padding);
    m_layout->setSpacing(10);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void Panel::addWidget(QWidget* widget, Qt::Alignment alignment)
{
    m_layout->addWidget(widget, 0, alignment);
}

void Panel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Both colours are resolved at paint time, so a change of appearance shows at the next
    // repaint. The border is stroked inside the same radius-6 rect, so it never grows past the
    // fill.
    fillRounded(p, rect(), 6, tokenColor(*this, m_tint));
    strokeInside(p, rect(), 6, tokenColor(*this, Palette::edge));
}

} // namespace typlark::ui
