// SPDX-License-Identifier: GPL-3.0-or-later
#include "Accelerators.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

#include "platform/KeySyms.h"

namespace typlark::shortcuts::accelerators {

namespace {

// Lowercases byte by byte, so names in either writing compare equal ("Ctrl", "CTRL").
std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// Maps desktop modifier words onto the stored bits: Primary/Control to `cmd`, Alt to `option`, and
// Super/Meta/Hyper to `control`, which is shown as Super. An unknown word makes the whole
// accelerator unreadable.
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

} // namespace

// Both lookups must succeed: a name with no keysym, or a keysym with no stored key code, gives
// none. The constructor masks the modifiers.
std::optional<KeyCombo> comboNamed(std::uint32_t modifiers, std::string_view keyName)
{
    const auto keysym = platform::keysym::keysymNamed(keyName);
    if (!keysym)
        return std::nullopt;
    const auto code = platform::keysym::keyCodeFor(*keysym);
    if (!code)
        return std::nullopt;
    return KeyCombo(*code, modifiers);
}

// "<Primary><Shift>space" peels "Primary" and "Shift" to cmd | shift (0x300), then looks up
// "space". A '<' with no '>' gives none.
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
    // Modifiers with no key after them, such as "<Super>", give none.
    if (text.empty() || lower(text) == "disabled")
        return std::nullopt;
    return comboNamed(bits, text);
}

// "Ctrl+Alt+T" strips "Ctrl" and "Alt" and looks up "T". With "Ctrl++" the second '+' is the last
// character, so the loop stops and "+" is the key.
std::optional<KeyCombo> fromQtSequence(std::string_view text)
{
    if (text.empty() || lower(text) == "none")
        return std::nullopt;
    std::uint32_t bits = 0;
    // "Ctrl++" names the plus key: split on '+' only before the last character.
    while (true) {
        const auto plus = text.find('+');
        if (plus == std::string_view::npos || plus + 1 >= text.size())
            break;
        const auto bit = modifierNamed(text.substr(0, plus));
        if (!bit)
            return std::nullopt;
        bits |= *bit;
        text.remove_prefix(plus + 1);
    }
    return comboNamed(bits, text);
}

} // namespace typlark::shortcuts::accelerators
