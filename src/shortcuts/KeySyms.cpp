// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeySyms.h"

#include <X11/X.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <string>
#include <utility>

namespace typlark::shortcuts::keysyms {

namespace {

struct Entry {
    std::uint32_t keyCode;
    std::uint32_t keysym;
};

// Key codes of the US ANSI layout and the keysym each key types unshifted.
constexpr Entry kTable[] = {
    {0, XK_a},
    {1, XK_s},
    {2, XK_d},
    {3, XK_f},
    {4, XK_h},
    {5, XK_g},
    {6, XK_z},
    {7, XK_x},
    {8, XK_c},
    {9, XK_v},
    {11, XK_b},
    {12, XK_q},
    {13, XK_w},
    {14, XK_e},
    {15, XK_r},
    {16, XK_y},
    {17, XK_t},
    {18, XK_1},
    {19, XK_2},
    {20, XK_3},
    {21, XK_4},
    {22, XK_6},
    {23, XK_5},
    {24, XK_equal},
    {25, XK_9},
    {26, XK_7},
    {27, XK_minus},
    {28, XK_8},
    {29, XK_0},
    {30, XK_bracketright},
    {31, XK_o},
    {32, XK_u},
    {33, XK_bracketleft},
    {34, XK_i},
    {35, XK_p},
    {36, XK_Return},
    {37, XK_l},
    {38, XK_j},
    {39, XK_apostrophe},
    {40, XK_k},
    {41, XK_semicolon},
    {42, XK_backslash},
    {43, XK_comma},
    {44, XK_slash},
    {45, XK_n},
    {46, XK_m},
    {47, XK_period},
    {48, XK_Tab},
    {49, XK_space},
    {50, XK_grave},
    {51, XK_BackSpace},
    {53, XK_Escape},
    {65, XK_KP_Decimal},
    {67, XK_KP_Multiply},
    {69, XK_KP_Add},
    {71, XK_Clear},
    {75, XK_KP_Divide},
    {76, XK_KP_Enter},
    {78, XK_KP_Subtract},
    {81, XK_KP_Equal},
    {82, XK_KP_0},
    {83, XK_KP_1},
    {84, XK_KP_2},
    {85, XK_KP_3},
    {86, XK_KP_4},
    {87, XK_KP_5},
    {88, XK_KP_6},
    {89, XK_KP_7},
    {91, XK_KP_8},
    {92, XK_KP_9},
    {96, XK_F5},
    {97, XK_F6},
    {98, XK_F7},
    {99, XK_F3},
    {100, XK_F8},
    {101, XK_F9},
    {103, XK_F11},
    {105, XK_F13},
    {107, XK_F14},
    {109, XK_F10},
    {111, XK_F12},
    {113, XK_F15},
    {114, XK_Insert},
    {115, XK_Home},
    {116, XK_Prior},
    {117, XK_Delete},
    {118, XK_F4},
    {119, XK_End},
    {120, XK_F2},
    {121, XK_Next},
    {122, XK_F1},
    {123, XK_Left},
    {124, XK_Right},
    {125, XK_Down},
    {126, XK_Up},
    {64, XK_F17},
    {79, XK_F18},
    {80, XK_F19},
    {106, XK_F16},
};

// Copies the text and lower-cases it byte by byte. Each byte goes to std::tolower as unsigned
// char, so bytes above 0x7F are never passed in as negative values.
std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// Names in lower case: X keysym names, Qt key names, and the characters
// themselves for punctuation.
const std::map<std::string, std::uint32_t>& names()
{
    // Built once, on the first call, by an immediately invoked lambda. Every later call returns
    // the same map, and C++ makes that first initialisation happen only once even across threads.
    static const std::map<std::string, std::uint32_t> table = [] {
        std::map<std::string, std::uint32_t> t{
            {"space", XK_space},
            {"return", XK_Return},
            {"enter", XK_Return},
            {"tab", XK_Tab},
            {"backspace", XK_BackSpace},
            {"escape", XK_Escape},
            {"esc", XK_Escape},
            {"clear", XK_Clear},
            {"kp_enter", XK_KP_Enter},
            {"insert", XK_Insert},
            {"ins", XK_Insert},
            {"home", XK_Home},
            {"prior", XK_Prior},
            {"page_up", XK_Prior},
            {"pgup", XK_Prior},
            {"pageup", XK_Prior},
            {"next", XK_Next},
            {"page_down", XK_Next},
            {"pgdown", XK_Next},
            {"pagedown", XK_Next},
            {"delete", XK_Delete},
            {"del", XK_Delete},
            {"end", XK_End},
            {"left", XK_Left},
            {"right", XK_Right},
            {"up", XK_Up},
            {"down", XK_Down},
            {"equal", XK_equal},
            {"minus", XK_minus},
            {"bracketright", XK_bracketright},
            {"bracketleft", XK_bracketleft},
            {"apostrophe", XK_apostrophe},
            {"semicolon", XK_semicolon},
            {"backslash", XK_backslash},
            {"comma", XK_comma},
            {"slash", XK_slash},
            {"period", XK_period},
            {"grave", XK_grave},
            {"kp_decimal", XK_KP_Decimal},
            {"kp_multiply", XK_KP_Multiply},
            {"kp_add", XK_KP_Add},
            {"kp_divide", XK_KP_Divide},
            {"kp_subtract", XK_KP_Subtract},
            {"kp_equal", XK_KP_Equal},
        };
        // Keysyms for a to z are consecutive, so "c" maps to XK_a + 2 = XK_c.
        for (char c = 'a'; c <= 'z'; ++c)
            t[std::string(1, c)] = XK_a + std::uint32_t(c - 'a');
        // Each digit gets two names: "7" maps to XK_0 + 7, and "kp_7" maps to XK_KP_0 + 7.
        for (char c = '0'; c <= '9'; ++c) {
            t[std::string(1, c)] = XK_0 + std::uint32_t(c - '0');
            std::string keypad = "kp_";
            keypad += c;
            t[keypad] = XK_KP_0 + std::uint32_t(c - '0');
        }
        // Names "f1" to "f19": "f5" maps to XK_F1 + 4 = XK_F5. Every one of these has a key code
        // in kTable.
        for (int f = 1; f <= 19; ++f)
            t[std::string(1, 'f').append(std::to_string(f))] = XK_F1 + std::uint32_t(f - 1);
        // Latin-1 keysyms equal their character codes, so each punctuation character maps to its
        // own byte value. For example, ';' gives XK_semicolon. These single-character keys cannot
        // collide with the longer names above.
        for (char c : std::string("=-][';\\,/.`"))
            t[std::string(1, c)] = std::uint32_t(static_cast<unsigned char>(c));
        return t;
    }();
    return table;
}

} // namespace

// Linear scan of kTable, which is not sorted by key code. For example, 49 gives XK_space, while 10
// has no entry and gives none.
std::optional<std::uint32_t> keysymFor(std::uint32_t keyCode)
{
    for (const auto& e : kTable) {
        if (e.keyCode == keyCode)
            return e.keysym;
    }
    return std::nullopt;
}

// An upper-case letter keysym is first shifted to its lower-case keysym, since kTable holds only
// lower-case letters. For example, XK_Q + (XK_a - XK_A) = XK_q, which gives key code 12. Keysyms
// absent from the table, such as XK_F20, give none.
std::optional<std::uint32_t> keyCodeFor(std::uint32_t keysym)
{
    if (keysym >= XK_A && keysym <= XK_Z)
        keysym += XK_a - XK_A;
    for (const auto& e : kTable) {
        if (e.keysym == keysym)
            return e.keyCode;
    }
    return std::nullopt;
}

// The stored cmd bit becomes X ControlMask and the stored control bit becomes Mod4Mask; option and
// shift map directly. Any other bits in the input are dropped.
unsigned xModifiers(std::uint32_t bits)
{
    unsigned mask = 0;
    if (bits & KeyCombo::cmd)
        mask |= ControlMask;
    if (bits & KeyCombo::option)
        mask |= Mod1Mask;
    if (bits & KeyCombo::shift)
        mask |= ShiftMask;
    if (bits & KeyCombo::control)
        mask |= Mod4Mask;
    return mask;
}

// The inverse of xModifiers. Only ControlMask, Mod1Mask, ShiftMask and Mod4Mask are read; every
// other state bit is dropped.
std::uint32_t fromXModifiers(unsigned state)
{
    std::uint32_t bits = 0;
    if (state & ControlMask)
        bits |= KeyCombo::cmd;
    if (state & Mod1Mask)
        bits |= KeyCombo::option;
    if (state & ShiftMask)
        bits |= KeyCombo::shift;
    if (state & Mod4Mask)
        bits |= KeyCombo::control;
    return bits;
}

// Looks the name up in lower case, so "Return", "RETURN" and "return" all give XK_Return.
std::optional<std::uint32_t> keysymNamed(std::string_view name)
{
    const auto it = names().find(lower(name));
    if (it == names().end())
        return std::nullopt;
    return it->second;
}

namespace {

// Case-insensitive. Returns exactly one modifier bit, or none for a word that is not a modifier,
// such as "shift2".
std::optional<std::uint32_t> modifierNamed(std::string_view word)
{
    const std::string w = lower(word);
    if (w == "primary" || w == "control" || w == "ctrl" || w == "ctl")
        return KeyCombo::cmd;
    if (w == "alt" || w == "mod1")
        return KeyCombo::option;
    if (w == "shift")
        return KeyCombo::shift;
    if (w == "super" || w == "meta" || w == "mod4" || w == "hyper")
        return KeyCombo::control;
    return std::nullopt;
}

// Two steps: name to keysym, then keysym to key code, and either step can fail. For example, "f20"
// has no name and gives none, while "kp_enter" gives XK_KP_Enter and then key code 76.
std::optional<KeyCombo> comboOf(std::uint32_t bits, std::string_view keyName)
{
    const auto keysym = keysymNamed(keyName);
    if (!keysym)
        return std::nullopt;
    const auto code = keyCodeFor(*keysym);
    if (!code)
        return std::nullopt;
    return KeyCombo(*code, bits);
}

} // namespace

// Trace of "<Primary><Shift>space": the first '>' is at 8, so "Primary" sets cmd and 9 characters
// are dropped. "<Shift>" then sets shift, leaving "space" as the key. An unknown modifier word, or
// a '<' with no '>', rejects the whole accelerator.
std::optional<KeyCombo> fromGtkAccelerator(std::string_view text)
{
    std::uint32_t bits = 0;
    while (!text.empty() && text.front() == '<') {
        const auto close = text.find('>');
        if (close == std::string_view::npos)
            return std::nullopt;
        const auto bit = modifierNamed(text.substr(1, close - 1));
        if (!bit)
            return std::nullopt;
        bits |= *bit;
        text.remove_prefix(close + 1);
    }
    // This catches text that is nothing but modifiers, as well as "disabled" in any letter case.
    if (text.empty() || lower(text) == "disabled")
        return std::nullopt;
    return comboOf(bits, text);
}

// Trace of "Ctrl+Alt+T": "Ctrl" sets cmd, "Alt" sets option, and the remaining "T" is lower-cased
// to "t", which gives key code 17.
std::optional<KeyCombo> fromQtSequence(std::string_view text)
{
    if (text.empty() || lower(text) == "none")
        return std::nullopt;
    std::uint32_t bits = 0;
    // "Ctrl++" names the plus key: split on '+' only before the last character.
    while (true) {
        const auto plus = text.find('+');
        // Splitting stops when no '+' is left, or the only '+' is the final character. Whatever
        // remains is treated as the key name.
        if (plus == std::string_view::npos || plus + 1 >= text.size())
            break;
        const auto bit = modifierNamed(text.substr(0, plus));
        if (!bit)
            return std::nullopt;
        bits |= *bit;
        // Drops the modifier word together with its '+'.
        text.remove_prefix(plus + 1);
    }
    return comboOf(bits, text);
}

} // namespace typlark::shortcuts::keysyms
