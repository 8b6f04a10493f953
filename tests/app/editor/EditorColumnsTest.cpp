// SPDX-License-Identifier: GPL-3.0-or-later
// The column widths of the editor row and the layout over them.
#include <gtest/gtest.h>

#include <QWidget>

#include <cmath>
#include <limits>
#include <numeric>

#include "app/editor/EditorColumns.h"
#include "ui/Hairline.h"

namespace typlark::test {
namespace {

using app::EditorColumnSizing;
using app::editorColumnWidths;

// The editor's five children: sidebar, hairline, list, hairline, pane.
std::vector<EditorColumnSizing> editorSizings()
{
    // The minimum total is 200 + 1 + 260 + 1 + 460 = 922 and the ideal total is 236 + 1 + 300 + 1
    // + 460 = 998; the pane has only a minimum.
    return {EditorColumnSizing::shrinks(200, 236), EditorColumnSizing::intrinsic(1),
            EditorColumnSizing::shrinks(260, 300), EditorColumnSizing::intrinsic(1), EditorColumnSizing::fills(460)};
}

TEST(EditorColumnWidths, FollowTheTableOfTheEditorRow)
{
    struct Case {
        std::optional<double> width;
        std::vector<double> expected;
    };
    const double infinity = std::numeric_limits<double>::infinity();
    // Below 922 every column stays at its minimum and the row overruns. From 922 to 998 the
    // shrinking columns share the extra in proportion to their ranges, 36 and 40 out of 76: at
    // 960, 38 extra gives 18 and 20. A missing, infinite or NaN width gives the ideal widths.
    // Above 998 the pane takes the rest, 1240 − 538 = 702.
    const std::vector<Case> cases = {
        {0, {200, 1, 260, 1, 460}},        {500, {200, 1, 260, 1, 460}},
        {922, {200, 1, 260, 1, 460}},      {941, {209, 1, 270, 1, 460}},
        {960, {218, 1, 280, 1, 460}},      {979, {227, 1, 290, 1, 460}},
        {998, {236, 1, 300, 1, 460}},      {std::nullopt, {236, 1, 300, 1, 460}},
        {infinity, {236, 1, 300, 1, 460}}, {std::numeric_limits<double>::quiet_NaN(), {236, 1, 300, 1, 460}},
        {1240, {236, 1, 300, 1, 702}},
    };
    for (const auto& c : cases) {
        // A missing width prints as -1 in the failure message.
        EXPECT_EQ(editorColumnWidths(c.width, editorSizings()), c.expected) << (c.width ? *c.width : -1);
    }
}

TEST(EditorColumnWidths, WholeWidthsBetweenTheMinimumAndTheIdealAddUpAndKeepThePaneAtItsMinimum)
{
    for (int width = 922; width <= 998; ++width) {
        const auto w = editorColumnWidths(width, editorSizings());
        EXPECT_EQ(std::accumulate(w.begin(), w.end(), 0.0), width);
        EXPECT_EQ(w[4], 460);
        EXPECT_EQ(w[0], std::round(w[0]));
        EXPECT_EQ(w[2], std::round(w[2]));
    }
}

TEST(EditorColumnWidths, EdgeCases)
{
    // No sizings give no widths.
    EXPECT_TRUE(editorColumnWidths(500, {}).empty());
    // A fractional width: the shrinking columns are whole, the pane never
    // goes below its minimum, so the row overruns by less than a pixel.
    const auto w = editorColumnWidths(950.5, editorSizings());
    EXPECT_GE(w[4], 460);
    EXPECT_LT(std::accumulate(w.begin(), w.end(), 0.0) - 950.5, 1.0);
    // No shrinking child: the filling one takes the rest.
    EXPECT_EQ(editorColumnWidths(300, {EditorColumnSizing::intrinsic(20), EditorColumnSizing::fills(100)}),
              (std::vector<double>{20, 280}));
}

TEST(EditorColumns, PlacesTheChildrenEdgeToEdgeOverTheFullHeight)
{
    QWidget host;
    auto* layout = new app::EditorColumns(&host);
    std::vector<QWidget*> children;
    for (int i = 0; i < 5; ++i) {
        children.push_back(i % 2 ? new ui::Hairline(true) : new QWidget);
    }
    layout->addWidget(children[0], EditorColumnSizing::shrinks(200, 236));
    // A null sizing falls back to the widget's own width, one pixel for the hairline as the
    // expected rects show.
    layout->addWidget(children[1], std::nullopt);
    layout->addWidget(children[2], EditorColumnSizing::shrinks(260, 300));
    layout->addWidget(children[3], std::nullopt);
    layout->addWidget(children[4], EditorColumnSizing::fills(460));
    // The layout's minimum and hint widths match the 922 and 998 totals of editorColumnWidths.
    EXPECT_EQ(layout->minimumSize().width(), 922);
    EXPECT_EQ(layout->sizeHint().width(), 998);
    host.resize(960, 400);
    layout->setGeometry(host.rect());
    // At 960 the widths are those of the table, placed left to right at x = 0, 218, 219, 499 and
    // 500, each the full 400 pixels high.
    const std::vector<QRect> expected = {
        {0, 0, 218, 400}, {218, 0, 1, 400}, {219, 0, 280, 400}, {499, 0, 1, 400}, {500, 0, 460, 400}};
    for (std::size_t i = 0; i < children.size(); ++i) {
        EXPECT_EQ(children[i]->geometry(), expected[i]) << i;
    }
}

} // namespace
} // namespace typlark::test
