// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Unicode.h"

using namespace typlark::core::unicode;

TEST(Unicode, GraphemeClustersCountWhatUsersSee)
{
    // Each row gives the expected count of visible characters and of UTF-16 units for one UTF-8
    // text; the two differ wherever one character is built from several code points or needs a
    // surrogate pair.
    struct Case {
        const char* text;
        std::size_t graphemes;
        std::size_t utf16;
    };
    // Worked numbers from the rows' own comments: the flag is two code points outside the BMP, so
    // 2 + 2 = 4 units; the ZWJ sequence is two surrogate pairs plus a one-unit joiner, so 5; in
    // the last row a and b take one unit each and the emoji takes two, so 4.
    const Case cases[] = {
        {"", 0, 0},
        {"abc", 3, 3},
        {"e\xCC\x81", 1, 2}, // e + combining acute
        {"\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", 1, 4}, // flag FR
        {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", 1, 5}, // woman technologist (ZWJ)
        {"\r\n", 1, 2},
        {"a\xF0\x9F\x98\x80"
         "b",
         3, 4},
    };
    for (const auto& c : cases) {
        // graphemeCount and the length of graphemes() must agree; the text is streamed so that a
        // failing row names itself.
        EXPECT_EQ(graphemeCount(c.text), c.graphemes) << c.text;
        EXPECT_EQ(graphemes(c.text).size(), c.graphemes) << c.text;
        EXPECT_EQ(utf16Length(c.text), c.utf16) << c.text;
    }
    // A flag between two ASCII letters must stay one piece, so the middle element holds all eight
    // bytes of both regional indicators.
    const auto parts = graphemes("x\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7y");
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[1], "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7");
}

TEST(Unicode, CanonicalEquivalenceAndCase)
{
    // Equivalence must hold across different byte spellings: the e-plus-combining-acute form
    // matches the other spelling, while a text without the mark does not.
    EXPECT_TRUE(canonicallyEqual("caf\xC3\xA9", "cafe\xCC\x81"));
    EXPECT_FALSE(canonicallyEqual("cafe", "caf\xC3\xA9"));
    // Uppercasing may lengthen the text: six characters in, seven letters out. The split before e
    // keeps it out of the hex escape.
    EXPECT_EQ(uppercased("stra\xC3\x9F"
                         "e"),
              "STRASSE");
    EXPECT_EQ(lowercased("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(caseFolded("Stra\xC3\x9F"
                         "e"),
              "strasse");
    // The abbreviation-style text with a leading punctuation mark folds only its letters.
    EXPECT_EQ(caseFolded(";SIG"), ";sig");
    // One code point outside the BMP needs a surrogate pair, so its four UTF-8 bytes become two
    // UTF-16 units.
    EXPECT_EQ(toUtf16("\xF0\x9F\x98\x80").size(), 2u);
    // The round trip mixes one-, two- and four-byte UTF-8 sequences.
    EXPECT_EQ(fromUtf16(toUtf16("H\xC3\xA9 \xF0\x9F\x98\x80")), "H\xC3\xA9 \xF0\x9F\x98\x80");
}

// Plain ASCII is lower-cased without ICU: every byte must come out as ICU
// maps it inside a text that is not plain ASCII.
TEST(Unicode, LowercasingPlainASCIIAgreesWithTheFullMapping)
{
    for (int c = 0; c < 0x80; ++c) {
        const std::string ascii(1, static_cast<char>(c));
        EXPECT_EQ(lowercased(ascii) + "\xC3\xA9", lowercased(ascii + "\xC3\x89")) << c;
    }
    EXPECT_EQ(lowercased("Kx1 ;SIG"), "kx1 ;sig");
}

TEST(Unicode, StandardCompareIsNumericAndCaseInsensitive)
{
    // Digit runs compare as numbers, so 2 sorts before 10. Letter case is ignored, so File10 sorts
    // after file9 and apple before Banana.
    EXPECT_TRUE(localizedStandardCompare("file2", "file10") < 0);
    EXPECT_TRUE(localizedStandardCompare("File10", "file9") > 0);
    EXPECT_TRUE(localizedStandardCompare("abc", "ABC") == 0);
    EXPECT_TRUE(localizedStandardCompare("apple", "Banana") < 0);
}

TEST(Unicode, StandardKeysOrderAsTheComparisonDoes)
{
    // Sorts compare keys made once per text: every pair must come out as
    // the comparison says, equal ones included.
    const std::vector<std::string> texts = {
        "",
        "a",
        "A",
        "abc",
        "ABC",
        "file2",
        "file10",
        "File9",
        "apple",
        "Banana",
        "\xC3\xA9"
        "cole",
        "ecole",
        "Ecole",
        "stra\xC3\x9F"
        "e",
        "strasse",
        "\xC3\x84rger",
        "Arger",
        "z",
        "10",
        "9",
        "a b",
        "a-b",
        "\xF0\x9F\x98\x80",
        "\xE6\x97\xA5\xE6\x9C\xAC",
        "bad \xFF byte",
        "bad \xFE byte",
        "x",
    };
    // Every ordered pair of the 27 texts is checked, 729 in all, including each text against
    // itself.
    for (const auto& a : texts) {
        for (const auto& b : texts) {
            const auto expected = localizedStandardCompare(a, b);
            // The two results differ in magnitude, so only their signs are compared below.
            const int byKey = localizedStandardKey(a).compare(localizedStandardKey(b));
            EXPECT_EQ(expected < 0, byKey < 0) << a << " / " << b;
            EXPECT_EQ(expected == 0, byKey == 0) << a << " / " << b;
        }
    }
}
