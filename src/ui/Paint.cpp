// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Paint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include "ui/Appearance.h"
#include "ui/DynamicColor.h"

namespace typlark::ui {

QColor tokenColor(const QWidget& widget, const DynamicColor& token)
{
    return resolve(token, appearanceOf(widget));
}

// The colour is taken by value, so the caller's copy keeps its alpha; for example, alpha 0.5 with
// opacity 0.92 gives 0.46.
QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

static QPainterPath roundedPath(const QRectF& rect, qreal radius)
{
    // A negative radius gives half the shorter side, which makes a capsule; any other radius is
    // capped at that half, so a 100×20 rect with radius 14 gets 10.
    const qreal r = radius < 0 ? qMin(rect.width(), rect.height()) / 2.0
                               : qMin(radius, qMin(rect.width(), rect.height()) / 2.0);
    QPainterPath path;
    path.addRoundedRect(rect, r, r);
    return path;
}

void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color)
{
    // Saving and restoring the painter leaves the caller's pen, brush and render hints untouched.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(roundedPath(rect, radius));
    painter.restore();
}

void strokeInside(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color, qreal width)
{
    // The pen is centred on the path, so moving it in by half its width keeps the line inside
    // rect: a width of 1 gives an inset of 0.5.
    const qreal inset = width / 2.0;
    const QRectF inner = rect.adjusted(inset, inset, -inset, -inset);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    // The radius shrinks by the same inset (6 becomes 5.5) so the curve follows the outer edge; a
    // negative radius stays a capsule.
    painter.drawPath(roundedPath(inner, radius < 0 ? -1 : qMax<qreal>(0, radius - inset)));
    painter.restore();
}

qreal textWidth(const QFont& font, const QString& text)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

qreal textHeight(const QFont& font)
{
    const QFontMetricsF fm(font);
    // Ascent plus descent, without the font's leading.
    return fm.ascent() + fm.descent();
}

} // namespace typlark::ui
