// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

#include "platform/linux/SpareKeys.h"

using typlark::platform::KeySym;
using typlark::platform::SpareKeys;

namespace {

// Keysyms of characters no layout here has.
constexpr KeySym arrow = 0x8fd; // →
constexpr KeySym cjk1 = 0x10065e5; // 日
constexpr KeySym cjk2 = 0x1006587; // 文
constexpr KeySym cjk3 = 0x100ac00; // 가
constexpr KeySym emoji = 0x101f469; // 👩
constexpr KeySym eacute = 0xe9; // é
constexpr KeySym Eacute = 0xc9; // É
constexpr KeySym omega = 0x7f9; // ω
constexpr KeySym titleDz = 0x10001c5; // ǅ, neither of its key's two forms

SpareKeys keys(std::vector<unsigned> keycodes)
{
    SpareKeys spare;
    spare.reset(std::move(keycodes));
    return spare;
}

} // namespace

TEST(SpareKeys, LettersTakeAKeyWithBothCasesOthersGoTwoToAKey)
{
    auto spare = keys({200, 201});
    // The first key from the top; a second non-letter shares it, with Shift.
    EXPECT_EQ(spare.place(arrow, {}), (SpareKeys::Mapping{201, {arrow, 0}}));
    EXPECT_EQ(spare.place(cjk1, {}), (SpareKeys::Mapping{201, {arrow, cjk1}}));
    // A letter never shares: Caps Lock would capitalise its neighbour.
    EXPECT_EQ(spare.place(Eacute, {}), (SpareKeys::Mapping{200, {eacute, Eacute}, true}));

    struct Case {
        KeySym sym;
        bool capsLocked;
        SpareKeys::Place place;
    };
    for (const auto& c :
         {Case{arrow, false, {201, false}}, Case{cjk1, false, {201, true}}, Case{arrow, true, {201, false}},
          Case{cjk1, true, {201, true}}, Case{eacute, false, {200, false}}, Case{Eacute, false, {200, true}},
          // Caps Lock turns a letter key's level around.
          Case{eacute, true, {200, true}}, Case{Eacute, true, {200, false}}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.sym << " caps " << c.capsLocked);
        EXPECT_EQ(spare.find(c.sym, c.capsLocked), c.place);
    }
    EXPECT_EQ(spare.find(emoji, false), std::nullopt);
}

TEST(SpareKeys, AKeyChangesOnlyOnceEveryPressOfItHasBeenRead)
{
    auto spare = keys({200, 201});
    ASSERT_TRUE(spare.place(cjk1, {}));
    ASSERT_TRUE(spare.place(cjk2, {}));
    ASSERT_TRUE(spare.place(omega, {}));
    spare.used(201, 1); // cjk1
    spare.used(200, 2); // omega
    spare.used(201, 3); // cjk2

    // Both keys hold presses that may be unread: no key for a new character.
    EXPECT_TRUE(spare.unread());
    EXPECT_EQ(spare.place(cjk3, {}), std::nullopt);
    // Read up to the omega: its key is free, the other still is not.
    spare.markRead(2);
    EXPECT_EQ(spare.place(cjk3, {}), (SpareKeys::Mapping{200, {cjk3, 0}}));
    EXPECT_EQ(spare.find(omega, false), std::nullopt);
    EXPECT_TRUE(spare.unread()) << "the press of cjk2 at 3";
    spare.used(200, 4);
    EXPECT_EQ(spare.place(emoji, {}), (SpareKeys::Mapping{200, {cjk3, emoji}}))
        << "a free second level is taken whatever is unread: the first reads as before";
    EXPECT_EQ(spare.place(eacute, {}), std::nullopt);

    // All read: the key used longest ago goes first, but never one the text
    // in hand uses.
    spare.markRead(4);
    EXPECT_FALSE(spare.unread());
    EXPECT_EQ(spare.place(eacute, {201}), (SpareKeys::Mapping{200, {eacute, Eacute}, true}));
    EXPECT_EQ(spare.place(arrow, {200, 201}), std::nullopt);
    EXPECT_EQ(spare.place(arrow, {200}), (SpareKeys::Mapping{201, {arrow, 0}}));
    EXPECT_EQ(spare.find(cjk1, false), std::nullopt);
    EXPECT_EQ(spare.find(cjk2, false), std::nullopt);
}

TEST(SpareKeys, GivenBackKeysAreEmptyAndKeysTakenByTheLayoutAreDropped)
{
    auto spare = keys({200, 201, 202});
    ASSERT_TRUE(spare.place(eacute, {}));
    ASSERT_TRUE(spare.place(arrow, {}));
    EXPECT_EQ(spare.mapped().size(), 2u);
    spare.forget(202);
    EXPECT_FALSE(spare.holds(202));
    EXPECT_EQ(spare.find(eacute, false), std::nullopt);
    spare.clear();
    EXPECT_TRUE(spare.mapped().empty());
    EXPECT_EQ(spare.find(arrow, false), std::nullopt);
    spare.add(205);
    EXPECT_EQ(spare.place(omega, {}), (SpareKeys::Mapping{205, {omega, 0x7d9}, true}));
}

TEST(SpareKeys, OnlyCharactersThatAreOneOfTheirTwoCasesAreLetters)
{
    struct Case {
        KeySym sym;
        bool cased;
    };
    for (const auto& c : {Case{eacute, true}, Case{Eacute, true}, Case{omega, true}, Case{arrow, false},
                          Case{cjk1, false}, Case{emoji, false}, Case{titleDz, false}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.sym);
        EXPECT_EQ(SpareKeys::isCased(c.sym), c.cased);
    }
}

// What a run records on the server comes back as it was, and anything else
// read from the property is no record at all: the next start then touches
// no key.
TEST(SpareKeys, ARecordReadsBackAsWrittenAndForeignDataIsNone)
{
    auto spare = keys({200, 201, 202});
    ASSERT_TRUE(spare.place(arrow, {}));
    ASSERT_TRUE(spare.place(cjk1, {}));
    ASSERT_TRUE(spare.place(Eacute, {}));
    for (const bool inBurst : {false, true}) {
        const SpareKeys::Record record{inBurst, spare.mapped()};
        const auto data = SpareKeys::encode(record);
        EXPECT_EQ(SpareKeys::decode(data), record);
    }
    EXPECT_EQ(SpareKeys::decode(SpareKeys::encode({})), SpareKeys::Record{});

    const std::vector<std::vector<long>> foreign = {
        {},
        {1},
        {2, 0}, // another version
        {1, 0, 200, 0x8fd}, // a key cut short
        {1, 0, 7, 0x8fd, 0}, // not a core keycode
        {1, 0, 300, 0x8fd, 0}, // not a core keycode
        {1, 0, 200, 0, 0x8fd}, // a mapping of nothing
    };
    for (const auto& data : foreign) {
        SCOPED_TRACE(testing::Message() << data.size() << " items");
        EXPECT_EQ(SpareKeys::decode(data), std::nullopt);
    }
}

// A killed run's keys are emptied only where they still carry what it put
// on them: a layout loaded since may have given one of them symbols of its
// own, and an empty one needs nothing.
TEST(SpareKeys, OnlyKeysStillCarryingWhatTheRecordSaysAreEmptied)
{
    // 205 was being changed from "ω" to "日" when the run was killed.
    const SpareKeys::Record record{true,
                                   {{200, {arrow, cjk1}, false},
                                    {201, {eacute, Eacute}, true},
                                    {202, {omega, 0x7d9}, true},
                                    {203, {cjk2, 0}},
                                    {205, {cjk1, 0}},
                                    {205, {omega, 0x7d9}, true}}};
    const std::map<unsigned, std::array<KeySym, 2>> now = {
        {200, {arrow, cjk1}}, // as left
        {201, {0x61, 0x41}}, // a new layout's "a"
        {202, {0, 0}}, // given back already
        {203, {cjk2, 0}}, // as left
        {204, {cjk3, 0}}, // not in the record
        {205, {omega, 0x7d9}}, // the change never came in
    };
    EXPECT_EQ(SpareKeys::leftBehind(record, now),
              (std::vector<SpareKeys::Mapping>{{200, {}, false}, {203, {}, false}, {205, {}, false}}));
}
