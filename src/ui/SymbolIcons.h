// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QString>

class QColor;
class QPainter;
class QRectF;

namespace typlark::ui {

// The design names its symbols by their macOS names ("chevron.down").
// Each maps to an icon of the desktop's theme, or to a bundled SVG when the
// theme has none.
class SymbolIcons {
public:
    // The theme icon name for a symbol, empty when there is none.
    static QString themeName(const QString& symbol);
    // Whether a bundled SVG exists for the symbol.
    static bool hasBundled(const QString& symbol);
    // The icon of a symbol: the theme's, else the bundled one, else null.
    static QIcon icon(const QString& symbol);
    // Draws the symbol in one colour, fitted and centred in rect.
    static void paint(QPainter& painter, const QString& symbol, const QRectF& rect, const QColor& color);
};

} // namespace typlark::ui
