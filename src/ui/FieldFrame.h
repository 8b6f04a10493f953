// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRectF>

class QPainter;
class QWidget;

namespace typlark::ui {

// The shared frame of boxed controls: the field ground in a rounded
// rectangle with a one-pixel control-coloured border inside its edge, and
// the focus ring while the widget has keyboard focus.
void paintFieldFrame(QPainter& painter, const QWidget& widget, const QRectF& rect, qreal radius = 6);

} // namespace typlark::ui
