// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

class QColor;
class QPainter;
class QRectF;

namespace typlark::app::sortGlyphs {

// The two glyphs of the sort chip, drawn as paths so they look the same on
// every icon theme: an up and a down arrow side by side, and a filled
// triangle pointing up (ascending) or down. Centred in rect.
void paintArrows(QPainter& painter, const QRectF& rect, const QColor& color, qreal weight);
void paintTriangle(QPainter& painter, const QRectF& rect, bool up, const QColor& color);

} // namespace typlark::app::sortGlyphs
