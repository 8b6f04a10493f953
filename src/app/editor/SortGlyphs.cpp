// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/SortGlyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace typlark::app::sortGlyphs {

// Draws two stroked shafts a quarter of the height either side of the centre, each with a
// two-stroke arrowhead whose arms reach head (0.3 of the height) back and out from the tip. For
// example, a 10-pixel rect puts each shaft 2.5 px from centre with 3 px arms. save and restore
// keep the caller's pen, brush and hints.
void paintArrows(QPainter& painter, const QRectF& rect, const QColor& color, qreal weight)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, weight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal h = rect.height();
    const qreal head = h * 0.3;
    const QPointF centre = rect.center();
    const qreal left = centre.x() - h * 0.25;
    const qreal right = centre.x() + h * 0.25;
    const qreal top = centre.y() - h / 2;
    const qreal bottom = centre.y() + h / 2;
    QPainterPath path;
    // Up on the left, down on the right.
    path.moveTo(left, bottom);
    path.lineTo(left, top);
    // Each arm runs from (left ± head, top + head) to the tip, so both arms sit at 45 degrees.
    path.moveTo(left - head, top + head);
    path.lineTo(left, top);
    path.lineTo(left + head, top + head);
    path.moveTo(right, top);
    path.lineTo(right, bottom);
    path.moveTo(right - head, bottom - head);
    path.lineTo(right, bottom);
    path.lineTo(right + head, bottom - head);
    painter.drawPath(path);
    painter.restore();
}

void paintTriangle(QPainter& painter, const QRectF& rect, bool up, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const qreal w = rect.width();
    const qreal h = w * 0.8;
    const QPointF c = rect.center();
    QPainterPath path;
    if (up) {
        path.moveTo(c.x(), c.y() - h / 2);
        path.lineTo(c.x() + w / 2, c.y() + h / 2);
        path.lineTo(c.x() - w / 2, c.y() + h / 2);
    } else {
        path.moveTo(c.x() - w / 2, c.y() - h / 2);
        path.lineTo(c.x() + w / 2, c.y() - h / 2);
        path.lineTo(c.x(), c.y() + h / 2);
    }
    path.closeSubpath();
    painter.drawPath(path);
    painter.restore();
}

} // namespace typlark::app::sortGlyphs
