// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QtGlobal>

#include "ui/Appearance.h"

namespace typlark::ui {

// A colour token: a 0xRRGGBB value and an alpha for each appearance. Tokens
// are constants; a widget resolves one for the appearance it is drawn in.
struct DynamicColor {
    quint32 light = 0;
    quint32 dark = 0;
    double lightAlpha = 1.0;
    double darkAlpha = 1.0;

    QColor resolved(Appearance appearance) const;
    bool isFixed() const { return light == dark && lightAlpha == darkAlpha; }
};

// The sRGB colour of a 0xRRGGBB value; bits above 23 are ignored.
QColor colorFromHex(quint32 hex, double alpha = 1.0);

// The one way a token becomes a colour.
QColor resolve(const DynamicColor& token, Appearance appearance);

// A dynamic colour from a light and a dark value and an alpha pair.
constexpr DynamicColor dynamicColor(quint32 light, quint32 dark, double lightAlpha = 1.0, double darkAlpha = 1.0)
{
    return DynamicColor{light, dark, lightAlpha, darkAlpha};
}

// A colour that is the same in both appearances.
constexpr DynamicColor fixedColor(quint32 hex, double alpha = 1.0)
{
    return DynamicColor{hex, hex, alpha, alpha};
}

} // namespace typlark::ui
