// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QRectF>

class QPainter;
class QFont;
class QString;
class QWidget;

namespace typlark::ui {

struct DynamicColor;

// The colour of a token in the appearance the widget is drawn in.
QColor tokenColor(const QWidget& widget, const DynamicColor& token);

// A colour with its alpha multiplied by `opacity`.
QColor withOpacity(QColor color, qreal opacity);

// Fills a rounded rectangle (a capsule when radius is negative).
void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color);

// Strokes a rounded rectangle inside its edge, so the line never grows the shape.
void strokeInside(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color, qreal width = 1.0);

// Width of a text in a font, letter spacing included.
qreal textWidth(const QFont& font, const QString& text);

// Text height of a font: ascent plus descent.
qreal textHeight(const QFont& font);

} // namespace typlark::ui
