// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/SymbolButton.h"

#include <QPainter>

#include "ui/FocusRing.h"
#include "ui/Paint.h"
#include "ui/SymbolIcons.h"

namespace typlark::app {

// Fixed at side by side, so the whole square takes clicks; glyph sets only the size of the symbol
// drawn.
SymbolButton::SymbolButton(const QString& symbol, int side, qreal glyph, const ui::DynamicColor& color, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_side(side)
    , m_glyph(glyph)
    , m_color(color)
{
    setFixedSize(side, side);
    setCursor(Qt::ArrowCursor);
    // A Tab stop; a click leaves the focus where the user was.
    setFocusPolicy(Qt::TabFocus);
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Disabled gives 0.4, held gives 0.6, otherwise full opacity; this is reset to 1 before the
    // focus ring so the ring is never faded.
    p.setOpacity(isEnabled() ? (isDown() ? 0.6 : 1.0) : 0.4);
    // The glyph box is centred in the square and nudged by half a pixel.
    const QRectF box(rect().center().x() - m_glyph / 2 + 0.5, rect().center().y() - m_glyph / 2 + 0.5, m_glyph,
                     m_glyph);
    ui::SymbolIcons::paint(p, m_symbol, box, ui::tokenColor(*this, m_color));
    p.setOpacity(1.0);
    ui::paintFocusRing(p, *this, QRectF(rect()), 5);
}

} // namespace typlark::app
