// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace typlark::matcher::detail {

// Dense 32-bit keys for characters, so the tries and key sets compare
// numbers and a keystroke needs no allocation. Characters compare by
// canonical equivalence: a key is taken from the NFC form. A character whose
// form is a single code point is keyed by it; a longer cluster gets an id
// above the code-point range, handed out while the matcher is built. A typed
// cluster that no trigger or key set contains gets `unknown`, which matches
// nothing.
class CharacterKeys {
public:
    static constexpr std::uint32_t unknown = 0xFFFFFFFFu;
    static constexpr std::uint32_t firstClusterId = 0x110000u;

    // The canonical (NFC) form of a character, and of its folding: the
    // lower-case mapping when that is exactly one character, else the
    // character itself.
    static std::string canonicalForm(std::string_view character);
    static std::string foldedForm(std::string_view character);

    // Build time: the key of a character, handing out an id when needed.
    std::uint32_t intern(std::string_view character);
    std::uint32_t internFolded(std::string_view character);

    // Any time: the key of a typed character; no allocation for a character
    // that is one code point.
    std::uint32_t exactKey(std::string_view character) const;
    std::uint32_t foldedKey(std::string_view character) const;

    // The same without the fast paths; tests compare the two.
    std::uint32_t slowExactKey(std::string_view character) const;
    std::uint32_t slowFoldedKey(std::string_view character) const;

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };

    std::uint32_t internForm(std::string_view form);
    std::uint32_t lookupForm(std::string_view form) const;

    std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>> m_clusters;
};

// Letter or number, from the first code point's Unicode properties.
bool isLetterOrNumber(std::string_view character);
bool isLetter(std::string_view character);
// Upper case as people read it: a single upper-case code point, or a cased
// character that upper-casing leaves unchanged.
bool isUppercase(std::string_view character);

// Well-formed UTF-8 (what the keys and the regex text rely on).
bool isValidUtf8(std::string_view text);

} // namespace typlark::matcher::detail
