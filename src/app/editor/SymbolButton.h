// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>

#include "ui/DynamicColor.h"

namespace typlark::app {

// A plain button that is only a symbol in a square (the sidebar's "+", the
// list's gear, the filter's clear button); the whole square takes clicks.
class SymbolButton : public QAbstractButton {
public:
    SymbolButton(const QString& symbol, int side, qreal glyph, const ui::DynamicColor& color,
                 QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    int m_side;
    qreal m_glyph;
    ui::DynamicColor m_color;
};

} // namespace typlark::app
