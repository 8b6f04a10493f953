// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Hairline.h"

#include <QPainter>

#include "ui/Paint.h"
#include "ui/Palette.h"

namespace typlark::ui {

// A one-pixel thickness is fixed across the line, and the long side expands, so the line stretches
// across whatever layout holds it and fills its whole rect with the hairline token.
Hairline::Hairline(bool vertical, QWidget* parent)
    : QWidget(parent)
{
    if (vertical) {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    } else {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}

void Hairline::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), tokenColor(*this, Palette::hairline));
}

} // namespace typlark::ui
