// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/FocusRing.h"

#include <QPainter>
#include <QWidget>

#include "ui/Paint.h"
#include "ui/Palette.h"

namespace typlark::ui {

namespace {
constexpr qreal kRingWidth = 2;
} // namespace

void paintFocusRing(QPainter& painter, const QWidget& widget, const QRectF& rect, qreal radius, bool filled)
{
    if (widget.hasFocus()) {
        strokeFocusRing(painter, widget, rect, radius, filled);
    }
}

void strokeFocusRing(QPainter& painter, const QWidget& widget, const QRectF& rect, qreal radius, bool filled)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // On a fill of the accent or the brand colour an accent ring would
    // vanish: filled controls get an ink ring.
    strokeInside(painter, rect, radius, tokenColor(widget, filled ? Palette::ink : Palette::accent), kRingWidth);
    if (filled) {
        const QRectF inner = rect.adjusted(kRingWidth, kRingWidth, -kRingWidth, -kRingWidth);
        strokeInside(painter, inner, radius < 0 ? radius : qMax<qreal>(0, radius - kRingWidth),
                     withOpacity(Qt::white, 0.9), 1);
    }
    painter.restore();
}

void paintFocusPlate(QPainter& painter, const QWidget& widget, const QRectF& rect, qreal radius)
{
    if (!widget.hasFocus()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, rect, radius, tokenColor(widget, Palette::tintStrong));
    strokeInside(painter, rect, radius, tokenColor(widget, Palette::accent), 1);
    painter.restore();
}

} // namespace typlark::ui
