// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/SettingsSymbol.h"

#include <QPainter>

#include "ui/Paint.h"
#include "ui/SymbolIcons.h"

namespace typlark::app {

SettingsSymbol::SettingsSymbol(QString symbol, ui::DynamicColor color, int size, QWidget* parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_color(color)
{
    // The widget is a fixed square with the given side, and paintEvent draws the symbol over the
    // whole of that square.
    setFixedSize(size, size);
}

void SettingsSymbol::setSymbol(const QString& symbol, ui::DynamicColor color)
{
    m_symbol = symbol;
    m_color = color;
    // Asks for a repaint so the new symbol and colour show; the size stays as it was constructed.
    update();
}

void SettingsSymbol::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The token colour is resolved for this widget at each paint rather than kept as a fixed
    // colour.
    ui::SymbolIcons::paint(p, m_symbol, QRectF(rect()), ui::tokenColor(*this, m_color));
}

} // namespace typlark::app
