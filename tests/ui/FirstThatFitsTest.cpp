// SPDX-License-Identifier: GPL-3.0-or-later
// The container that shows the first arrangement that fits, and the
// captioned field box.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "ui/FirstThatFits.h"
#include "ui/LabeledField.h"

namespace typlark::test {
namespace {

// Returns the index of the first width not greater than the room, the last index when none fits,
// and -1 for an empty list. For example, 300 fits a room of 300 exactly, but at 299 index 1 (width
// 200) is chosen.
TEST(FirstThatFits, PicksTheFirstWidthThatFitsElseTheLast)
{
    struct Case {
        std::vector<int> widths;
        int room;
        int expected;
    };
    const std::vector<Case> cases = {
        {{300, 200, 100}, 400, 0}, {{300, 200, 100}, 300, 0}, {{300, 200, 100}, 299, 1},
        {{300, 200, 100}, 150, 2}, {{300, 200, 100}, 10, 2},  {{}, 100, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ui::firstThatFits(c.widths, c.room), c.expected) << c.room;
    }
}

TEST(FirstThatFits, ShowsOnlyTheChosenArrangementAndFollowsItsWidth)
{
    ui::FirstThatFits fits;
    auto* wide = new QWidget;
    wide->setFixedSize(300, 20);
    auto* narrow = new QWidget;
    narrow->setFixedSize(100, 40);
    fits.addArrangement(wide);
    fits.addArrangement(narrow);
    // At 320, the 300-wide arrangement fits, so it is chosen and the narrow one is hidden.
    fits.resize(320, 40);
    fits.show();
    EXPECT_EQ(fits.chosen(), 0);
    EXPECT_TRUE(wide->isVisible());
    EXPECT_FALSE(narrow->isVisible());
    // heightForWidth reports the height of the arrangement chosen for that width: 20 for the wide
    // one, 40 for the narrow one.
    EXPECT_EQ(fits.heightForWidth(320), 20);
    // Shrinking to 200 re-chooses at once, without any event processing.
    fits.resize(200, 40);
    EXPECT_EQ(fits.chosen(), 1);
    EXPECT_FALSE(wide->isVisible());
    EXPECT_TRUE(narrow->isVisible());
    EXPECT_EQ(fits.heightForWidth(200), 40);
}

TEST(LabeledField, HoldsItsControlInATwentyEightPixelBoxUnderTheCaption)
{
    auto* edit = new QLineEdit;
    ui::LabeledField inset(QStringLiteral("Label"), true, edit);
    inset.resize(200, 60);
    inset.show();
    EXPECT_EQ(inset.label(), "Label");
    // The box is 28 tall. In the inset form, the edit loses its frame and sits 8 pixels in from
    // each side; right() equals width − 1 − 8.
    EXPECT_EQ(inset.box()->height(), 28);
    EXPECT_FALSE(edit->hasFrame());
    EXPECT_EQ(edit->geometry().left(), 8);
    EXPECT_EQ(edit->geometry().right(), inset.box()->width() - 9);
    auto* flush = new QWidget;
    // With false, the control fills the box's full width starting at 0.
    ui::LabeledField plain(QStringLiteral("Group"), false, flush);
    plain.resize(200, 60);
    plain.show();
    EXPECT_EQ(flush->geometry().left(), 0);
    EXPECT_EQ(flush->geometry().width(), plain.box()->width());
}

} // namespace
} // namespace typlark::test
