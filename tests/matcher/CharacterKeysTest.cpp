// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <unicode/utf8.h>

#include "matcher/CharacterKeys.h"

using typlark::matcher::detail::CharacterKeys;

namespace {

std::string utf8(UChar32 c)
{
    char buffer[4];
    int32_t length = 0;
    UBool error = false;
    U8_APPEND(buffer, length, 4, c, error);
    (void)error;
    return std::string(buffer, static_cast<std::size_t>(length));
}

} // namespace

// The per-keystroke shortcuts must give the same key as the full
// normalise-and-fold path, or a trigger would silently stop matching.
TEST(CharacterKeys, FastPathAgreesWithFullPathForEveryCodePoint)
{
    CharacterKeys keys;
    // Forms that are longer than one code point (İ folds to i + dot above,
    // composition exclusions decompose) need an id to be found at all.
    for (const char* cluster : {"i\xCC\x87", "\xE0\xA4\x95\xE0\xA4\xBC"}) {
        keys.intern(cluster);
    }
    auto check = [&](UChar32 c) {
        if (U_IS_SURROGATE(c)) {
            return;
        }
        const std::string s = utf8(c);
        ASSERT_EQ(keys.exactKey(s), keys.slowExactKey(s)) << std::hex << c;
        ASSERT_EQ(keys.foldedKey(s), keys.slowFoldedKey(s)) << std::hex << c;
    };
    for (UChar32 c = 0; c <= 0x1FFFF; ++c) {
        check(c);
    }
    for (UChar32 c = 0x2F800; c <= 0x2FA1F; ++c) { // compatibility ideographs: NFC singletons
        check(c);
    }
    check(0xE0041);
    check(0x10FFFF);
}

TEST(CharacterKeys, CanonicallyEquivalentCharactersShareAKey)
{
    CharacterKeys keys;
    const auto composed = keys.intern("\xC3\xA9"); // é
    EXPECT_EQ(keys.exactKey("e\xCC\x81"), composed); // e + combining acute
    EXPECT_EQ(keys.foldedKey("E\xCC\x81"), composed); // É decomposed, folded
    EXPECT_EQ(keys.foldedKey("\xC3\x89"), composed); // É
    EXPECT_EQ(keys.exactKey("\xE2\x84\xAB"), keys.exactKey("\xC3\x85")); // Angstrom sign is Å

    const auto flag = keys.intern("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7");
    EXPECT_GE(flag, CharacterKeys::firstClusterId);
    EXPECT_EQ(keys.exactKey("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"), flag);
    EXPECT_EQ(keys.exactKey("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"), CharacterKeys::unknown); // a flag no trigger holds
    EXPECT_EQ(keys.foldedKey("\xC4\xB0"), CharacterKeys::unknown); // İ before anything folds to i + dot
    const auto dotted = keys.internFolded("\xC4\xB0");
    EXPECT_EQ(keys.foldedKey("\xC4\xB0"), dotted);
    EXPECT_EQ(keys.foldedKey("i\xCC\x87"), dotted);
}
