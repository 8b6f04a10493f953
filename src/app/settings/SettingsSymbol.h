// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "ui/DynamicColor.h"

namespace typlark::app {

// One symbol of the kit's set (see ui::SymbolIcons) in a token colour, at a
// fixed square size.
class SettingsSymbol : public QWidget {
public:
    SettingsSymbol(QString symbol, ui::DynamicColor color, int size = 14, QWidget* parent = nullptr);
    void setSymbol(const QString& symbol, ui::DynamicColor color);
    QString symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    ui::DynamicColor m_color;
};

} // namespace typlark::app
