// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/NamedKey.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace typlark::engine {

namespace {

struct KeyInfo {
    NamedKey key;
    std::string_view raw;
    platform::KeySym keysym;
};

namespace ks = platform::keysym;

// info indexes this table by the enum's integer value, so the entries must stay in the enum's
// order, one per key. Note that deleteKey posts BackSpace and forwardDelete posts Delete. F2 to
// F15 are offsets from F1, whose keysyms run consecutively.
constexpr std::array<KeyInfo, namedKeyCount> keyTable{{
    {NamedKey::tab, "tab", ks::tab},
    {NamedKey::returnKey, "return", ks::returnKey},
    {NamedKey::enter, "enter", ks::kpEnter},
    {NamedKey::escape, "escape", ks::escape},
    {NamedKey::space, "space", ks::space},
    {NamedKey::deleteKey, "delete", ks::backSpace},
    {NamedKey::forwardDelete, "forwardDelete", ks::deleteKey},
    {NamedKey::up, "up", ks::up},
    {NamedKey::down, "down", ks::down},
    {NamedKey::left, "left", ks::left},
    {NamedKey::right, "right", ks::right},
    {NamedKey::home, "home", ks::home},
    {NamedKey::end, "end", ks::end},
    {NamedKey::pageUp, "pageUp", ks::pageUp},
    {NamedKey::pageDown, "pageDown", ks::pageDown},
    {NamedKey::f1, "f1", ks::f1 + 0},
    {NamedKey::f2, "f2", ks::f1 + 1},
    {NamedKey::f3, "f3", ks::f1 + 2},
    {NamedKey::f4, "f4", ks::f1 + 3},
    {NamedKey::f5, "f5", ks::f1 + 4},
    {NamedKey::f6, "f6", ks::f1 + 5},
    {NamedKey::f7, "f7", ks::f1 + 6},
    {NamedKey::f8, "f8", ks::f1 + 7},
    {NamedKey::f9, "f9", ks::f1 + 8},
    {NamedKey::f10, "f10", ks::f1 + 9},
    {NamedKey::f11, "f11", ks::f1 + 10},
    {NamedKey::f12, "f12", ks::f1 + 11},
    {NamedKey::f13, "f13", ks::f1 + 12},
    {NamedKey::f14, "f14", ks::f1 + 13},
    {NamedKey::f15, "f15", ks::f1 + 14},
}};

const KeyInfo& info(NamedKey key)
{
    return keyTable[static_cast<std::size_t>(key)];
}

// Names are matched in lower case with spaces removed, and aliases are checked before the raw
// names. "forwarddelete" is needed here because the raw "forwardDelete" has an upper-case letter
// that a lowered name never matches.
constexpr std::pair<std::string_view, NamedKey> aliases[] = {
    {"tab", NamedKey::tab},
    {"return", NamedKey::returnKey},
    {"cr", NamedKey::returnKey},
    {"enter", NamedKey::enter},
    {"esc", NamedKey::escape},
    {"escape", NamedKey::escape},
    {"space", NamedKey::space},
    {"spacebar", NamedKey::space},
    {"delete", NamedKey::deleteKey},
    {"backspace", NamedKey::deleteKey},
    {"del", NamedKey::deleteKey},
    {"fwddelete", NamedKey::forwardDelete},
    {"forwarddelete", NamedKey::forwardDelete},
    {"up", NamedKey::up},
    {"uparrow", NamedKey::up},
    {"down", NamedKey::down},
    {"downarrow", NamedKey::down},
    {"left", NamedKey::left},
    {"leftarrow", NamedKey::left},
    {"right", NamedKey::right},
    {"rightarrow", NamedKey::right},
    {"home", NamedKey::home},
    {"end", NamedKey::end},
    {"pageup", NamedKey::pageUp},
    {"pgup", NamedKey::pageUp},
    {"pagedown", NamedKey::pageDown},
    {"pgdn", NamedKey::pageDown},
};

std::string lowerAscii(std::string_view text)
{
    std::string out(text);
    // The cast to unsigned char keeps bytes above 127 valid arguments for std::tolower.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

} // namespace

const std::array<NamedKey, namedKeyCount>& allNamedKeys()
{
    // Filled once, in table order, which is also enum order.
    static const auto keys = [] {
        std::array<NamedKey, namedKeyCount> out{};
        for (std::size_t i = 0; i < namedKeyCount; ++i) {
            out[i] = keyTable[i].key;
        }
        return out;
    }();
    return keys;
}

std::string_view toRaw(NamedKey key)
{
    return info(key).raw;
}

std::optional<NamedKey> namedKeyFromRaw(std::string_view raw)
{
    // Case-sensitive exact match against the raw names; an unknown name gives nullopt.
    for (const auto& entry : keyTable) {
        if (entry.raw == raw) {
            return entry.key;
        }
    }
    return std::nullopt;
}

platform::KeySym keyCode(NamedKey key)
{
    return info(key).keysym;
}

std::string word(NamedKey key)
{
    // The three multi-word keys are spelled out. Others only get their first letter raised:
    // "escape" becomes "Escape", "f1" becomes "F1", and deleteKey becomes "Delete".
    switch (key) {
    case NamedKey::forwardDelete:
        return "Forward Delete";
    case NamedKey::pageUp:
        return "Page Up";
    case NamedKey::pageDown:
        return "Page Down";
    default:
        break;
    }
    std::string out(info(key).raw);
    out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

// Example: " Page Up " is lowered to " page up " and squeezed to "pageup", which is an alias of
// pageUp. "F3" is no alias, so the raw lookup of "f3" finds it. The raw lookup uses the lowered
// name, not the squeezed one, so "f 3" matches nothing.
std::optional<NamedKey> namedKey(std::string_view name)
{
    const auto lowered = lowerAscii(name);
    std::string squeezed;
    std::copy_if(lowered.begin(), lowered.end(), std::back_inserter(squeezed), [](char c) { return c != ' '; });
    for (const auto& [alias, key] : aliases) {
        if (alias == squeezed) {
            return key;
        }
    }
    return namedKeyFromRaw(lowered);
}

} // namespace typlark::engine
