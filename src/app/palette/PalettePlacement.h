// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace typlark::app {

// A rectangle in screen coordinates: origin at the top left, y growing
// downwards (X11's).
struct PaletteRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double right() const { return x + width; }
    double bottom() const { return y + height; }
    bool operator==(const PaletteRect&) const = default;
};

struct PalettePoint {
    double x = 0;
    double y = 0;
    bool operator==(const PalettePoint&) const = default;
};

namespace PalettePlacement {

inline constexpr double width = 600;
inline constexpr double height = 420;
inline constexpr double margin = 8;
inline constexpr double gap = 6;

// The palette's top-left corner under a caret on a screen's usable area:
// 6 below the caret; above it when that would come within 8 of the bottom,
// then held 8 below the top when it would not fit there either; centred on
// the caret and kept 8 inside the sides, the right side winning when the
// area is narrower than the palette.
PalettePoint below(double w, double h, const PaletteRect& caret, const PaletteRect& area);
// Without a caret: centred across, its centre 80 above the area's centre.
PalettePoint centred(double w, double h, const PaletteRect& area);

} // namespace PalettePlacement

} // namespace typlark::app
