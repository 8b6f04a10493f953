// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "shortcuts/Accelerators.h"
#include "shortcuts/KeyCombo.h"

using namespace typlark::shortcuts;

TEST(KeyCombo, MasksModifiersAndShowsThemInAFixedOrder)
{
    // One row per combination: the raw key code and modifier word passed to the constructor, the
    // modifier bits it is expected to keep, and the text it should show.
    struct Case {
        std::uint32_t keyCode;
        std::uint32_t modifiers;
        std::uint32_t kept;
        const char* display;
    };
    // The expected texts always list modifiers as Ctrl, Alt, Shift, Super, whatever bits are
    // given. The last row shows that every bit outside 0x1B00 is cleared and that a code with no
    // name shows as "Key " and its decimal number.
    const Case cases[] = {
        {49, 0x1F00, 0x1B00, "Ctrl+Alt+Shift+Super+Space"}, // Caps Lock dropped
        {49, 0x1800, 0x1800, "Alt+Super+Space"},
        {14, 0x300, 0x300, "Ctrl+Shift+E"},
        {14, 0x200 | 0x100, 0x300, "Ctrl+Shift+E"}, // order of the bits does not matter
        {49, 0, 0, "Space"},
        {41, KeyCombo::shift | KeyCombo::cmd, 0x300, "Ctrl+Shift+;"},
        {10, KeyCombo::cmd, 0x100, "Ctrl+Key 10"},
        {0xFFFF'FFFF, 0xFFFF'FFFF, 0x1B00, "Ctrl+Alt+Shift+Super+Key 4294967295"},
    };
    for (const auto& c : cases) {
        const KeyCombo combo(c.keyCode, c.modifiers);
        EXPECT_EQ(combo.modifiers, c.kept) << c.display;
        EXPECT_EQ(combo.display(), c.display);
        // hasModifier follows the kept bits, so a word holding only cleared bits counts as no
        // modifier.
        EXPECT_EQ(combo.hasModifier(), c.kept != 0) << c.display;
    }
}

TEST(KeyCombo, FlagWordsGiveTheSameCombination)
{
    // fromFlags reads another flag word: 0x120000 gives the same combination as 0x300, and the
    // extra bits 0x10000 and 0x800000 add nothing.
    EXPECT_EQ(KeyCombo::fromFlags(14, 0x120000), KeyCombo(14, 0x300));
    EXPECT_EQ(KeyCombo::fromFlags(14, 0x120000 | 0x10000 | 0x800000), KeyCombo(14, 0x300));
    EXPECT_EQ(KeyCombo::fromFlags(49, 0x40000 | 0x80000).display(), "Alt+Super+Space");
    // Equality compares the modifier bits as well as the key, so adding Shift makes a different
    // combination.
    EXPECT_NE(KeyCombo(14, KeyCombo::cmd), KeyCombo(14, KeyCombo::cmd | KeyCombo::shift));
}

TEST(KeyCombo, KeyNames)
{
    // Covers named keys, arrows shown as arrow symbols, punctuation shown as its character, and
    // codes with no name (10, 82, 106) shown as "Key " and the number.
    const std::pair<std::uint32_t, const char*> cases[] = {
        {36, "Return"},     {48, "Tab"}, {51, "Backspace"}, {53, "Escape"},  {117, "Delete"}, {116, "Page Up"},
        {121, "Page Down"}, {122, "F1"}, {111, "F12"},      {123, "\u2190"}, {126, "\u2191"}, {0, "A"},
        {50, "`"},          {39, "'"},   {42, "\\"},        {10, "Key 10"},  {82, "Key 82"},  {106, "Key 106"},
    };
    for (const auto& [code, name] : cases)
        EXPECT_EQ(KeyCombo::keyName(code), name) << code;
}

TEST(KeyCombo, SuggestionsInOrder)
{
    std::vector<std::string> shown;
    // The test pins both the order of suggestions() and the text of each entry.
    for (const auto& combo : KeyCombo::suggestions())
        shown.push_back(combo.display());
    EXPECT_EQ(shown,
              (std::vector<std::string>{"Alt+Super+Space", "Shift+Super+Space", "Ctrl+Shift+E", "Alt+Super+E",
                                        "Ctrl+Shift+;", "Ctrl+Alt+Space", "Alt+Super+P", "Alt+Shift+Super+Space"}));
    // The search default is not one of the suggestions listed above.
    EXPECT_EQ(KeyCombo::searchDefault().display(), "Ctrl+Shift+Space");
}

TEST(KeyCombo, JsonFormKeepsTheNumbersAsStored)
{
    // toJson writes the stored numbers, not names: 0x300 appears as 768.
    EXPECT_EQ(KeyCombo(49, 0x300).toJson().dump(), R"({"keyCode":49,"modifiers":768})");

    // fromJson keeps the modifier word as read, without the constructor's masking. 1024 (0x400)
    // stays, shows no modifier name and still counts for hasModifier, yet differs from
    // KeyCombo(49, 1024), whose constructor clears that bit.
    const auto caps = KeyCombo::fromJson(nlohmann::json::parse(R"({"keyCode": 49, "modifiers": 1024})"));
    ASSERT_TRUE(caps);
    EXPECT_EQ(caps->modifiers, 1024u);
    EXPECT_EQ(caps->display(), "Space");
    EXPECT_TRUE(caps->hasModifier());
    EXPECT_NE(*caps, KeyCombo(49, 1024));

    // Each is refused: a missing field, a negative or string key code, a non-object, and a key
    // code of 4294967296, one past the 32-bit range.
    for (const char* bad : {R"({"keyCode": 49})", R"({"modifiers": 1})", R"({"keyCode": -1, "modifiers": 0})",
                            R"({"keyCode": "49", "modifiers": 0})", "[]", R"({"keyCode": 4294967296, "modifiers": 0})"})
        EXPECT_FALSE(KeyCombo::fromJson(nlohmann::json::parse(bad))) << bad;
}

TEST(Accelerators, ReadsDesktopAcceleratorTexts)
{
    // gtk picks the reader, GTK's angle-bracket form or Qt's '+'-joined form; display is the
    // expected text, or nullopt when the text is refused.
    struct Case {
        const char* text;
        bool gtk;
        std::optional<std::string> display;
    };
    // <Primary> reads as Ctrl and Meta as Super, shown in the fixed order, so "Meta+Ctrl+Esc"
    // becomes "Ctrl+Super+Escape". Empty text, "disabled", "none", an unknown modifier, "Print",
    // "<Super>XF86Keyboard" and "Search" give no combination.
    const Case cases[] = {
        {"<Primary><Shift>space", true, "Ctrl+Shift+Space"},
        {"<Super>e", true, "Super+E"},
        {"<Control><Alt>Delete", true, "Ctrl+Alt+Delete"},
        {"<Shift><Super>space", true, "Shift+Super+Space"},
        {"<Alt>F4", true, "Alt+F4"},
        {"Print", true, std::nullopt},
        {"<Super>XF86Keyboard", true, std::nullopt},
        {"", true, std::nullopt},
        {"disabled", true, std::nullopt},
        {"<Bogus>a", true, std::nullopt},
        {"Ctrl+Alt+T", false, "Ctrl+Alt+T"},
        {"Meta+Space", false, "Super+Space"},
        {"Meta+Ctrl+Esc", false, "Ctrl+Super+Escape"},
        {"Ctrl+;", false, "Ctrl+;"},
        {"Alt+PgUp", false, "Alt+Page Up"},
        {"none", false, std::nullopt},
        {"Search", false, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto combo = c.gtk ? accelerators::fromGtkAccelerator(c.text) : accelerators::fromQtSequence(c.text);
        // Compares shown text rather than combinations, so a refused text matches an expected
        // nullopt.
        EXPECT_EQ(combo ? std::optional(combo->display()) : std::nullopt, c.display) << c.text;
    }
}
