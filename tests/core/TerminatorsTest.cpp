// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/PrefixMode.h"
#include "core/Terminators.h"

using namespace typlark::core;

TEST(Terminators, Wording)
{
    struct Case {
        Terminators keys;
        const char* word;
        const char* markup;
    };
    // The fields read as Tab, Space, Return, punctuation and custom characters; two items are
    // joined with "or", three or more with commas and "and"; custom characters are separated by
    // spaces, a combining mark stays with its base, and only named keys get [[ ]] markup.
    const Case cases[] = {
        {Terminators::standard(), "Tab", "[[Tab]]"},
        {Terminators::anyDelimiter(), "Tab, Space, Return, and punctuation",
         "[[Tab]], [[Space]], [[Return]], and punctuation"},
        {Terminators{true, false, false, true, ""}, "Tab or punctuation", "[[Tab]] or punctuation"},
        {Terminators{false, false, false, false, ""}, "nothing", "nothing"},
        {Terminators{true, false, false, false, "~§"}, "Tab or ~ §", "[[Tab]] or ~ §"},
        {Terminators{false, true, true, false, "ab"}, "Space, Return, and a b", "[[Space]], [[Return]], and a b"},
        {Terminators{false, false, false, false, "e\u0301x"}, "e\u0301 x", "e\u0301 x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.keys.word(), c.word);
        EXPECT_EQ(c.keys.keysMarkup(), c.markup);
    }
    EXPECT_EQ(Terminators::list({"a", "b", "c", "d"}), "a, b, c, and d");
    EXPECT_EQ(Terminators::nameOf("\t"), "Tab");
    EXPECT_EQ(Terminators::nameOf(" "), "Space");
    EXPECT_EQ(Terminators::nameOf("\r"), "Return");
    // Both line-ending characters are named Return.
    EXPECT_EQ(Terminators::nameOf("\n"), "Return");
    EXPECT_EQ(Terminators::nameOf("§"), "§");
}

TEST(Terminators, Characters)
{
    EXPECT_EQ(Terminators::standard().characters(), CharacterSet{"\t"});
    // With all four keys, Tab, Space and the two Return characters make 4, so punctuation
    // contributes 11.
    EXPECT_EQ(Terminators::anyDelimiter().characters().size(), 15u);
    // The Return key alone gives two characters, "\r" and "\n".
    EXPECT_EQ((Terminators{false, false, true, false, ""}.characters()), (CharacterSet{"\r", "\n"}));

    const Terminators none{false, false, false, false, ""};
    EXPECT_TRUE(none.characters().empty());
    EXPECT_TRUE(none.isEmpty());

    // The repeated "~" counts once.
    EXPECT_EQ((Terminators{true, false, false, false, "~§~"}.characters()), (CharacterSet{"\t", "~", "§"}));
    // Custom characters count scalar by scalar, so a combining mark is a key
    // of its own; duplicates of built-in keys collapse.
    EXPECT_EQ((Terminators{false, false, false, true, "e\u0301."}.characters().size()), 13u);
    EXPECT_TRUE((Terminators{false, false, false, false, "e\u0301"}.characters().contains("\u0301")));
    // Canonically equivalent spellings are one character (Angstrom sign and Å).
    EXPECT_EQ((Terminators{false, false, false, false, "\u212b\u00c5"}.characters()), CharacterSet{"\u00c5"});
}

TEST(PrefixMode, RawValuesAndWords)
{
    EXPECT_EQ(fromRaw<PrefixMode>("custom"), PrefixMode::custom);
    // Raw values match only in their exact case.
    EXPECT_EQ(fromRaw<PrefixMode>("Custom"), std::nullopt);
    EXPECT_EQ(word(PrefixMode::global), "Global prefix");
    EXPECT_EQ(word(PrefixMode::none), "No prefix");
    EXPECT_EQ(word(PrefixMode::custom), "Its own prefix");
    EXPECT_EQ(allCases<PrefixMode>().size(), 3u);
}
