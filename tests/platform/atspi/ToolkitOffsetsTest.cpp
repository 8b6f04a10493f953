// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "platform/linux/atspi/ToolkitOffsets.h"

using namespace typlark::platform::atspi;

namespace {

// "e" + combining acute, a smiling face (two UTF-16 units), a flag (two code
// points, four units), "x".
const std::string sample = "e\u0301\U0001F600\U0001F1EB\U0001F1F7x";

} // namespace

TEST(ToolkitOffsetsTest, CodePointsAndUtf16UnitsConvertBothWays)
{
    struct Case {
        int codePoints;
        int units;
    };
    // Every boundary of the sample, from the start to the end.
    const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 6}, {5, 8}, {6, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePoints);
        EXPECT_EQ(offsets::utf16FromCodePoints(sample, c.codePoints), c.units);
        EXPECT_EQ(offsets::codePointsFromUtf16(sample, c.units), c.codePoints);
    }
    EXPECT_EQ(offsets::utf16Length(sample), 9);
    EXPECT_EQ(offsets::bytesFromUtf16(sample, 4), 7u); // e, U+0301 (2 bytes), U+1F600 (4 bytes)
}

TEST(ToolkitOffsetsTest, OffsetsInsideASurrogatePairOrPastTheEndAreRefused)
{
    EXPECT_EQ(offsets::codePointsFromUtf16(sample, 3), std::nullopt); // inside the smiling face
    EXPECT_EQ(offsets::codePointsFromUtf16(sample, 5), std::nullopt); // inside the first regional indicator
    EXPECT_EQ(offsets::codePointsFromUtf16(sample, 10), std::nullopt);
    EXPECT_EQ(offsets::utf16FromCodePoints(sample, 7), std::nullopt);
    EXPECT_EQ(offsets::utf16FromCodePoints(sample, -1), std::nullopt);
}

TEST(ToolkitOffsetsTest, InvalidBytesCountAsOneCharacterEach)
{
    const std::string broken = "a\xff\xe2\x82"
                               "b";
    // a, 0xff, the two bytes of a cut-off sequence, b.
    EXPECT_EQ(offsets::utf16Length(broken), 5);
    EXPECT_EQ(offsets::codePointsFromUtf16(broken, 5), 5);
    EXPECT_EQ(offsets::bytesFromUtf16(broken, 4), 4u);
}

TEST(ToolkitOffsetsTest, QtCountsUtf16AndGtkCountsCodePointsAndBytes)
{
    const auto qt = ToolkitOffsets::forToolkit("Qt");
    const auto gtk = ToolkitOffsets::forToolkit("gtk");
    EXPECT_EQ(qt.offsetUnit(), ToolkitOffsets::Unit::utf16);
    EXPECT_EQ(gtk.offsetUnit(), ToolkitOffsets::Unit::codePoint);
    // An unknown toolkit follows the ATK rules, as GTK does.
    EXPECT_EQ(ToolkitOffsets::forToolkit("Gecko"), gtk);

    // The caret after the flag: UTF-16 unit 8.
    EXPECT_EQ(qt.fromUtf16(sample, 8), 8);
    EXPECT_EQ(gtk.fromUtf16(sample, 8), 5);
    EXPECT_EQ(qt.toUtf16(sample, 8), 8);
    EXPECT_EQ(gtk.toUtf16(sample, 5), 8);
    EXPECT_EQ(qt.fromUtf16(sample, 3), std::nullopt);
    EXPECT_EQ(qt.toUtf16(sample, 10), std::nullopt);

    const std::string signature = "Ann \U0001F642";
    EXPECT_EQ(qt.insertLength(signature), 6);
    EXPECT_EQ(gtk.insertLength(signature), 8);
}
