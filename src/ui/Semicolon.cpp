// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Semicolon.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/Paint.h"

namespace typlark::ui {

Semicolon::Semicolon(qreal weight, const DynamicColor& color, QWidget* parent)
    : QWidget(parent)
    , m_weight(weight)
    , m_color(color)
{
    // The mark is decoration only, so mouse events pass through to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Semicolon::setColor(const DynamicColor& color)
{
    m_color = color;
    update();
}

Semicolon::Fit Semicolon::fit(const QRectF& rect)
{
    // One uniform scale fits the whole 350 × 960 design box. For example, a 35 × 192 rect gives
    // min(0.1, 0.2) = 0.1, so the box is drawn 35 × 96 and centred with 48 pixels above it.
    const qreal s = qMin(rect.width() / 350.0, rect.height() / 960.0);
    // The box is centred in rect, then the offset is shifted back by 50 and 30 design units, so
    // design point (50, 30) lands on the centred box's top-left corner.
    return {s, rect.left() + (rect.width() - 350 * s) / 2.0 - 50 * s,
            rect.top() + (rect.height() - 960 * s) / 2.0 - 30 * s};
}

void Semicolon::paint(QPainter& painter, const QRectF& rect, const QColor& color, qreal weight)
{
    const Fit f = fit(rect);
    const auto at = [&](qreal x, qreal y) { return QPointF(x * f.scale + f.dx, y * f.scale + f.dy); };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The weight multiplies the opacity instead of replacing it, so a caller's painter that is
    // already faded keeps its fade.
    painter.setOpacity(painter.opacity() * weight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const qreal r = 160 * f.scale;
    painter.drawEllipse(at(229.33, 204), r, r);
    painter.drawEllipse(at(229.33, 588), r, r);
    // The comma's tail is a stroked curve with round caps, 128 design units wide, not a filled
    // shape like the two dots.
    QPainterPath tail(at(325.33, 620));
    tail.cubicTo(at(333.33, 748), at(261.33, 852), at(117.33, 916));
    QPen pen(color, 128 * f.scale, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tail);
    // Undoes the pen, brush, opacity and render hint set above, since the static paint draws with
    // a painter the caller owns.
    painter.restore();
}

void Semicolon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, rect(), tokenColor(*this, m_color), m_weight);
}

} // namespace typlark::ui
