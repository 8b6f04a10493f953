// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRectF>

class QPainter;
class QWidget;

namespace typlark::ui {

// Whether `widget` shows that it has the focus: rings are for the keyboard,
// so a control a click gave the focus to shows none until a key is pressed
// in it. Controls that take typed text show it however they got it.
bool showsFocus(const QWidget& widget);

// Follows how each widget got the focus, for showsFocus (installed with
// the kit's style; the application owns it).
void trackFocusSource();

// The kit's keyboard focus mark, drawn only while `widget` shows focus: a
// two-pixel accent ring inside the edge of `rect`. A filled control
// (`filled`: the brand button, a switch that is on, a chosen segment) gets
// an ink ring with a light line inside it that keeps it apart from the fill.
void paintFocusRing(QPainter& painter, const QWidget& widget, const QRectF& rect, qreal radius, bool filled = false);

// The same ring whatever has the focus, for a frame drawn around the control
// that takes it (`widget` gives the appearance).
void strokeFocusRing(QPainter& painter, const QWidget& widget, const QRectF& rect, qreal radius, bool filled = false);

// For text with no room for a ring around it (links): a tinted plate with a
// one-pixel accent edge behind the text. Paint it before the text.
void paintFocusPlate(QPainter& painter, const QWidget& widget, const QRectF& rect, qreal radius = 4);

} // namespace typlark::ui
