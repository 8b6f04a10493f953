// SPDX-License-Identifier: GPL-3.0-or-later
#include "PalettePlacement.h"

#include <algorithm>

namespace typlark::app {

PalettePoint PalettePlacement::below(double w, double h, const PaletteRect& caret, const PaletteRect& area)
{
    double y = caret.bottom() + gap;
    // For example, with an area of height 800 at y 0, a caret at y 700 of height 20, and h 420:
    // below gives 726, and 1146 exceeds 792, so y becomes 700 - 6 - 420 = 274.
    if (y + h > area.bottom() - margin) {
        y = caret.y - gap - h;
        if (y < area.y + margin)
            y = area.y + margin;
    }
    const double x = std::min(area.right() - w - margin, std::max(caret.x + caret.width / 2 - w / 2, area.x + margin));
    return {x, y};
}

PalettePoint PalettePlacement::centred(double w, double h, const PaletteRect& area)
{
    // The result is not clamped to the area, so a palette taller or wider than the area starts
    // outside it.
    return {area.x + area.width / 2 - w / 2, area.y + area.height / 2 - h / 2 - 80};
}

} // namespace typlark::app
