// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "app/palette/PalettePlacement.h"

using namespace typlark::app;

// Checks where a 600 by 420 palette is placed. It sits 6 below the caret, centred on it: 900 + 2/2
// − 300 = 601, and 120 + 6 = 126. Near the bottom it flips to 6 above: 900 − 6 − 420 = 474. It is
// clamped 8 inside the area, with the right margin winning on a narrow area: 500 − 8 − 600 = −108.
// For centred, x is (1920 − 600)/2 = 660, while the expected y sits 80 above the vertical centre:
// (1080 − 420)/2 − 80 = 250, and 32 + 314 − 80 = 266.
TEST(PalettePlacement, UnderTheCaretFlippedAndClamped)
{
    const PaletteRect screen{0, 0, 1920, 1080};
    struct Case {
        const char* what;
        PaletteRect caret;
        PaletteRect area;
        PalettePoint origin;
    };
    const Case cases[] = {
        {"below, centred on the caret", {900, 100, 2, 20}, screen, {601, 126}},
        {"flips above near the bottom", {900, 900, 2, 20}, screen, {601, 474}},
        {"bottom edge exactly 8 away stays below", {900, 626, 2, 20}, screen, {601, 652}},
        {"held 8 below the top on a short screen", {900, 300, 2, 20}, {0, 0, 1920, 600}, {601, 8}},
        {"right edge kept 8 inside", {1900, 100, 2, 20}, screen, {1312, 126}},
        {"left edge kept 8 inside", {10, 100, 2, 20}, screen, {8, 126}},
        {"narrow screen: the right margin wins", {100, 100, 2, 20}, {0, 0, 500, 1080}, {-108, 126}},
        {"a second screen to the right", {2500, 100, 2, 20}, {1920, 0, 1280, 1024}, {2201, 126}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PalettePlacement::below(600, 420, c.caret, c.area), c.origin) << c.what;

    EXPECT_EQ(PalettePlacement::centred(600, 420, {0, 0, 1920, 1080}), (PalettePoint{660, 250}));
    EXPECT_EQ(PalettePlacement::centred(600, 420, {0, 32, 1920, 1048}), (PalettePoint{660, 266}));
}
