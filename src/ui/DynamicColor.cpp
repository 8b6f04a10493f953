// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DynamicColor.h"

namespace typlark::ui {

QColor colorFromHex(quint32 hex, double alpha)
{
    const int r = int((hex >> 16) & 0xFF);
    const int g = int((hex >> 8) & 0xFF);
    const int b = int(hex & 0xFF);
    QColor c(r, g, b);
    // Alpha is clamped to 0..1, so an out-of-range value gives a fully clear or fully opaque
    // colour.
    c.setAlphaF(float(qBound(0.0, alpha, 1.0)));
    return c;
}

QColor resolve(const DynamicColor& token, Appearance appearance)
{
    // Every appearance other than Dark takes the light value and alpha.
    return appearance == Appearance::Dark ? colorFromHex(token.dark, token.darkAlpha)
                                          : colorFromHex(token.light, token.lightAlpha);
}

QColor DynamicColor::resolved(Appearance appearance) const
{
    return resolve(*this, appearance);
}

} // namespace typlark::ui
