// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeyCombo.h"

#include <map>

namespace typlark::shortcuts {

namespace {

const std::map<std::uint32_t, std::string>& namedKeys()
{
    // The Mac names of the PC keys are replaced by the words on a PC key cap:
    // Delete is Backspace, Forward Delete is Delete, Help sits where Insert is.
    static const std::map<std::uint32_t, std::string> names{
        {36, "Return"},  {48, "Tab"},     {49, "Space"},      {51, "Backspace"}, {53, "Escape"},  {71, "Clear"},
        {76, "Enter"},   {96, "F5"},      {97, "F6"},         {98, "F7"},        {99, "F3"},      {100, "F8"},
        {101, "F9"},     {103, "F11"},    {105, "F13"},       {107, "F14"},      {109, "F10"},    {111, "F12"},
        {113, "F15"},    {114, "Insert"}, {115, "Home"},      {116, "Page Up"},  {117, "Delete"}, {118, "F4"},
        {119, "End"},    {120, "F2"},     {121, "Page Down"}, {122, "F1"},       {123, "\u2190"}, {124, "\u2192"},
        {125, "\u2193"}, {126, "\u2191"},
    };
    return names;
}

const std::map<std::uint32_t, std::string>& letters()
{
    // Letter, digit and punctuation keys, looked up only after namedKeys.
    static const std::map<std::uint32_t, std::string> names{
        {0, "A"},   {1, "S"},  {2, "D"},  {3, "F"},  {4, "H"},  {5, "G"},  {6, "Z"},  {7, "X"},  {8, "C"},  {9, "V"},
        {11, "B"},  {12, "Q"}, {13, "W"}, {14, "E"}, {15, "R"}, {16, "Y"}, {17, "T"}, {18, "1"}, {19, "2"}, {20, "3"},
        {21, "4"},  {22, "6"}, {23, "5"}, {24, "="}, {25, "9"}, {26, "7"}, {27, "-"}, {28, "8"}, {29, "0"}, {30, "]"},
        {31, "O"},  {32, "U"}, {33, "["}, {34, "I"}, {35, "P"}, {37, "L"}, {38, "J"}, {39, "'"}, {40, "K"}, {41, ";"},
        {42, "\\"}, {43, ","}, {44, "/"}, {45, "N"}, {46, "M"}, {47, "."}, {50, "`"},
    };
    return names;
}

} // namespace

// Caps Lock and any other bits outside modifierMask are dropped here.
KeyCombo::KeyCombo(std::uint32_t keyCode, std::uint32_t modifiers)
    : keyCode(keyCode)
    , modifiers(modifiers & modifierMask)
{
}

// Translates each flag bit to its stored modifier bit. For flagCommand | flagShift and key 49 this
// gives cmd | shift, the same combo as searchDefault.
KeyCombo KeyCombo::fromFlags(std::uint32_t keyCode, std::uint64_t flags)
{
    std::uint32_t bits = 0;
    if (flags & flagCommand)
        bits |= cmd;
    if (flags & flagShift)
        bits |= shift;
    if (flags & flagOption)
        bits |= option;
    if (flags & flagControl)
        bits |= control;
    return KeyCombo(keyCode, bits);
}

// Builds the text in a fixed order, whatever order the bits were set in. For example, cmd | shift
// with key 49 gives "Ctrl+" + "Shift+" + "Space".
std::string KeyCombo::display() const
{
    std::string out;
    if (modifiers & cmd)
        out += "Ctrl+";
    if (modifiers & option)
        out += "Alt+";
    if (modifiers & shift)
        out += "Shift+";
    if (modifiers & control)
        out += "Super+";
    return out + keyName(keyCode);
}

// Named keys are checked first, then the letter table; any other code is shown by its number.
std::string KeyCombo::keyName(std::uint32_t keyCode)
{
    if (auto it = namedKeys().find(keyCode); it != namedKeys().end())
        return it->second;
    if (auto it = letters().find(keyCode); it != letters().end())
        return it->second;
    return "Key " + std::to_string(keyCode);
}

// Built with the masking constructor. The list refers to the same key codes as the tables above,
// mostly 49 (Space) with different modifier sets.
const std::vector<KeyCombo>& KeyCombo::suggestions()
{
    static const std::vector<KeyCombo> list{
        {49, control | option}, {49, control | shift}, {14, shift | cmd},      {14, control | option},
        {41, shift | cmd},      {49, option | cmd},    {35, control | option}, {49, control | option | shift},
    };
    return list;
}

KeyCombo KeyCombo::searchDefault()
{
    // Gives cmd | shift on key 49, shown as "Ctrl+Shift+Space".
    return {49, shift | cmd};
}

nlohmann::json KeyCombo::toJson() const
{
    // The object's keys come out sorted, which puts "keyCode" first.
    return nlohmann::json{{"keyCode", keyCode}, {"modifiers", modifiers}};
}

std::optional<KeyCombo> KeyCombo::fromJson(const nlohmann::json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto key = value.find("keyCode");
    const auto mods = value.find("modifiers");
    // Negative, fractional or missing members reject the whole object rather than defaulting.
    if (key == value.end() || mods == value.end() || !key->is_number_unsigned() || !mods->is_number_unsigned())
        return std::nullopt;
    const auto k = key->get<std::uint64_t>();
    const auto m = mods->get<std::uint64_t>();
    // Values that do not fit in 32 bits are refused rather than truncated.
    if (k > UINT32_MAX || m > UINT32_MAX)
        return std::nullopt;
    // Bypasses the mask, so stored extra bits survive: 1792 (cmd | shift | capsLock) stays 1792
    // and compares unequal to KeyCombo(k, 1792), which keeps 768.
    return KeyCombo(Raw{}, std::uint32_t(k), std::uint32_t(m));
}

} // namespace typlark::shortcuts
