// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace typlark::app {

// Draws a symbol of the menu and permission rows in one colour: the kit's
// own when it has one, else ours; nothing when neither exists.
void paintMenuSymbol(QPainter& painter, const QString& symbol, const QRectF& rect, const QColor& color);

} // namespace typlark::app
