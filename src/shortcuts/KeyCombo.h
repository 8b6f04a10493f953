// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace typlark::shortcuts {

// One global shortcut: a key code and the modifier keys held with it.
//
// Key codes are the virtual key codes of the physical keys of the US ANSI
// layout as the original application stored them (Space is 49, E is 14), so
// files written anywhere stay readable; the X keysym is worked out only when
// the shortcut is grabbed (platform/KeySyms.h). The modifier bits keep their
// stored values too, with the usual mapping to a PC keyboard: `cmd` is Ctrl,
// `option` is Alt, `control` is Super, `shift` is Shift.
struct KeyCombo {
    static constexpr std::uint32_t cmd = 0x100; // Ctrl
    static constexpr std::uint32_t shift = 0x200; // Shift
    static constexpr std::uint32_t capsLock = 0x400; // never kept by the constructors
    static constexpr std::uint32_t option = 0x800; // Alt
    static constexpr std::uint32_t control = 0x1000; // Super
    static constexpr std::uint32_t modifierMask = cmd | shift | option | control;

    // The flag words of the other stored form, which some preference files use.
    static constexpr std::uint32_t flagCapsLock = 0x10000;
    static constexpr std::uint32_t flagShift = 0x20000;
    static constexpr std::uint32_t flagControl = 0x40000;
    static constexpr std::uint32_t flagOption = 0x80000;
    static constexpr std::uint32_t flagCommand = 0x100000;

    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;

    KeyCombo() = default;
    // Keeps only the bits of modifierMask.
    KeyCombo(std::uint32_t keyCode, std::uint32_t modifiers);
    // From the flag-word form: Command, Shift, Option and Control count;
    // Caps Lock, Function and every other flag are ignored.
    static KeyCombo fromFlags(std::uint32_t keyCode, std::uint64_t flags);

    bool hasModifier() const { return modifiers != 0; }

    // As the user sees it: "Ctrl+Shift+Space", modifiers always in the order
    // Ctrl, Alt, Shift, Super.
    std::string display() const;

    // The name of a key code; "Key 10" for keys without one.
    static std::string keyName(std::uint32_t keyCode);

    // The fallbacks offered when the Search Snippets shortcut is taken, in
    // order of preference.
    static const std::vector<KeyCombo>& suggestions();
    // The Search Snippets default: Ctrl+Shift+Space.
    static KeyCombo searchDefault();

    // {"keyCode": n, "modifiers": n}; reading keeps the numbers as they
    // stand (no masking) and needs both members.
    nlohmann::json toJson() const;
    static std::optional<KeyCombo> fromJson(const nlohmann::json& value);

    bool operator==(const KeyCombo&) const = default;

private:
    struct Raw { };
    KeyCombo(Raw, std::uint32_t keyCode, std::uint32_t modifiers)
        : keyCode(keyCode)
        , modifiers(modifiers)
    {
    }
};

} // namespace typlark::shortcuts

template <> struct std::hash<typlark::shortcuts::KeyCombo> {
    std::size_t operator()(const typlark::shortcuts::KeyCombo& combo) const noexcept
    {
        return std::hash<std::uint64_t>{}((std::uint64_t(combo.keyCode) << 32) | combo.modifiers);
    }
};
