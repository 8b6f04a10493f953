// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>

namespace typlark::ui {

// Relative luminance of an sRGB colour (WCAG 2), alpha ignored.
qreal relativeLuminance(const QColor& color);

// The WCAG contrast ratio of two colours, 1 to 21.
qreal contrastRatio(const QColor& a, const QColor& b);

// Black or white, whichever stands out more against `color`.
QColor contrastingOutline(const QColor& color);

} // namespace typlark::ui
