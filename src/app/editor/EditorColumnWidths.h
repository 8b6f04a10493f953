// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <vector>

namespace typlark::app {

// How one child of the editor's column row takes part in the width: it
// shrinks from an ideal towards a minimum in step with the other shrinking
// children, fills what is left (never below its minimum), or keeps its own
// width (a hairline).
struct EditorColumnSizing {
    enum class Kind { shrinks, fills, intrinsic };
    Kind kind = Kind::intrinsic;
    double minimum = 0;
    double ideal = 0;
    // For intrinsic: the child's own width.
    double intrinsicWidth = 0;

    static EditorColumnSizing shrinks(double minimum, double ideal) { return {Kind::shrinks, minimum, ideal, 0}; }
    static EditorColumnSizing fills(double minimum) { return {Kind::fills, minimum, 0, 0}; }
    static EditorColumnSizing intrinsic(double width) { return {Kind::intrinsic, 0, 0, width}; }
    bool operator==(const EditorColumnSizing&) const = default;
};

// One width per child, in child order, for an available width. None,
// infinite or NaN means the row's ideal width. The shrinking children move
// by the same fraction of their own range and are rounded to whole pixels;
// the rounding remainder lands in the filling child, which never gets less
// than its minimum (the row may then be wider than offered).
std::vector<double> editorColumnWidths(std::optional<double> width, const std::vector<EditorColumnSizing>& sizings);

} // namespace typlark::app
