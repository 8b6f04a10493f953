// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Contrast.h"

#include <QtMath>

#include <algorithm>

namespace typlark::ui {

namespace {

qreal linear(qreal channel)
{
    // Turns a gamma-encoded sRGB channel in 0 to 1 into linear light: a straight division near
    // black, a power curve above 0.04045.
    return channel <= 0.04045 ? channel / 12.92 : qPow((channel + 0.055) / 1.055, 2.4);
}

} // namespace

qreal relativeLuminance(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

qreal contrastRatio(const QColor& a, const QColor& b)
{
    const qreal la = relativeLuminance(a);
    const qreal lb = relativeLuminance(b);
    // The 0.05 offsets keep the ratio finite for black: black on white gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor contrastingOutline(const QColor& color)
{
    // A tie goes to black.
    return contrastRatio(color, Qt::black) >= contrastRatio(color, Qt::white) ? QColor(Qt::black) : QColor(Qt::white);
}

} // namespace typlark::ui
