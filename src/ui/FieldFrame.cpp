// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/FieldFrame.h"

#include <QPainter>

#include "ui/FocusRing.h"
#include "ui/Paint.h"
#include "ui/Palette.h"

namespace typlark::ui {

void paintFieldFrame(QPainter& painter, const QWidget& widget, const QRectF& rect, qreal radius)
{
    // Fill, then the border over it, then the focus ring last so it lies on top of the border.
    fillRounded(painter, rect, radius, tokenColor(widget, Palette::field));
    strokeInside(painter, rect, radius, tokenColor(widget, Palette::control));
    paintFocusRing(painter, widget, rect, radius);
}

} // namespace typlark::ui
