// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "TestContext.h"
#include "tokens/OutsideText.h"

using namespace typlark::tokens;
using namespace typlark::tokens::test;

TEST(OutsideText, MarkersAndBrokenBytesAreRemoved)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"ls" + keyOpen + "return" + keyClose, "lsreturn"},
        {cursor + "x" + cursor, "x"},
        // Other characters of the same block stay.
        {"\xEF\xBF\xBA\xEF\xBF\xBD", "\xEF\xBF\xBA\xEF\xBF\xBD"},
        // Half a marker cannot wait for its other half.
        {"a\xEF\xBF", "a\xEF\xBF\xBD"},
        {"\xB9return", "\xEF\xBF\xBDreturn"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cleanedOutsideText(c.text), c.expected);
    }
}
