// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/KeySyms.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

namespace typlark::platform::keysym {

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
        for (char c = 'a'; c <= 'z'; ++c)
            t[std::string(1, c)] = XK_a + std::uint32_t(c - 'a');
        for (char c = '0'; c <= '9'; ++c) {
            t[std::string(1, c)] = XK_0 + std::uint32_t(c - '0');
            std::string keypad = "kp_";
            keypad += c;
            t[keypad] = XK_KP_0 + std::uint32_t(c - '0');
        }
        for (int f = 1; f <= 19; ++f)
            t[std::string(1, 'f').append(std::to_string(f))] = XK_F1 + std::uint32_t(f - 1);
        for (char c : std::string("=-][';\\,/.`"))
            t[std::string(1, c)] = std::uint32_t(static_cast<unsigned char>(c));
        return t;
    }();
    return table;
}

} // namespace

std::optional<std::uint32_t> keysymFor(std::uint32_t keyCode)
{
    for (const auto& e : kTable) {
        if (e.keyCode == keyCode)
            return e.keysym;
    }
    return std::nullopt;
}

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

std::optional<std::uint32_t> keysymNamed(std::string_view name)
{
    const auto it = names().find(lower(name));
    if (it == names().end())
        return std::nullopt;
    return it->second;
}

} // namespace typlark::platform::keysym
