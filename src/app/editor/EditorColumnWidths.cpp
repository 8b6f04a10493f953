// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/EditorColumnWidths.h"

#include <cmath>

namespace typlark::app {

// Splits an available width among the row's children in three passes: totals per kind, then one
// fraction t shared by all shrinking children, then the leftover for the filling ones. Example:
// shrinks(100, 200) and fills(300) at width 450 give t = (450 - 0 - 300 - 100) / (200 - 100) =
// 0.5, so the widths are 150 and max(450 - 150, 300) = 300.
std::vector<double> editorColumnWidths(std::optional<double> width, const std::vector<EditorColumnSizing>& sizings)
{
    using Kind = EditorColumnSizing::Kind;
    double shrinkMinimum = 0;
    double shrinkIdeal = 0;
    double fillMinimum = 0;
    double intrinsicSum = 0;
    for (const auto& sizing : sizings) {
        switch (sizing.kind) {
        case Kind::shrinks:
            shrinkMinimum += sizing.minimum;
            shrinkIdeal += sizing.ideal;
            break;
        case Kind::fills:
            fillMinimum += sizing.minimum;
            break;
        case Kind::intrinsic:
            intrinsicSum += sizing.intrinsicWidth;
            break;
        }
    }
    // Without a usable width the row takes its ideal sum, so t works out to 1.
    const double available = width && std::isfinite(*width) ? *width : fillMinimum + shrinkIdeal + intrinsicSum;

    double t = 1;
    // If no shrinking child has any range, t stays 1 and the division by zero is never reached.
    if (shrinkMinimum < shrinkIdeal) {
        t = (available - intrinsicSum - fillMinimum - shrinkMinimum) / (shrinkIdeal - shrinkMinimum);
        t = t <= 0 ? 0 : (t > 1 ? 1 : t);
    }

    std::vector<double> widths(sizings.size(), 0);
    double used = intrinsicSum;
    for (std::size_t i = 0; i < sizings.size(); ++i) {
        const auto& sizing = sizings[i];
        if (sizing.kind == Kind::shrinks) {
            widths[i] = std::round(sizing.minimum + t * (sizing.ideal - sizing.minimum));
            used += widths[i];
        } else if (sizing.kind == Kind::intrinsic) {
            widths[i] = sizing.intrinsicWidth;
        }
    }
    // Each filling child gets this whole amount, not a share of it.
    const double fill = std::max(available - used, fillMinimum);
    for (std::size_t i = 0; i < sizings.size(); ++i) {
        if (sizings[i].kind == Kind::fills) {
            widths[i] = fill;
        }
    }
    return widths;
}

} // namespace typlark::app
