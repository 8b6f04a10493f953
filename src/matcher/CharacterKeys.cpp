// SPDX-License-Identifier: GPL-3.0-or-later
#include "matcher/CharacterKeys.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf8.h>

#include "core/Unicode.h"

namespace typlark::matcher::detail {

namespace {

// The code point of a text that holds exactly one, else -1.
UChar32 singleCodePoint(std::string_view text)
{
    // U8_NEXT reads one code point and advances i, giving a negative value for a malformed
    // sequence. The result is kept only when that one read used every byte. Precomposed "é" gives
    // U+00E9, while "e" followed by U+0301 gives -1.
    if (text.empty()) {
        return -1;
    }
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    return (c >= 0 && i == length) ? c : -1;
}

bool nfcStable(UChar32 c)
{
    // MAYBE counts as stable; only NO, where NFC replaces the code point, sends a character down
    // the slow path.
    return u_getIntPropertyValue(c, UCHAR_NFC_QUICK_CHECK) != UNORM_NO;
}

UChar32 firstCodePoint(std::string_view text)
{
    // Reads only the first code point; the result is negative when the first sequence is malformed
    // or the text is empty.
    if (text.empty()) {
        return -1;
    }
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    int32_t i = 0;
    UChar32 c = 0;
    U8_NEXT(s, i, static_cast<int32_t>(text.size()), c);
    return c;
}

} // namespace

std::string CharacterKeys::canonicalForm(std::string_view character)
{
    return core::unicode::nfc(character);
}

std::string CharacterKeys::foldedForm(std::string_view character)
{
    std::string lower = core::unicode::lowercased(character);
    // When lower-casing yields other than exactly one grapheme, the character folds to its own NFC
    // form.
    if (core::unicode::graphemeCount(lower) != 1) {
        return core::unicode::nfc(character);
    }
    return core::unicode::nfc(lower);
}

std::uint32_t CharacterKeys::internForm(std::string_view form)
{
    // A single code point never enters the map, so cluster ids start at firstClusterId and grow by
    // one per distinct form; a repeated form gets its earlier id.
    const UChar32 c = singleCodePoint(form);
    if (c >= 0) {
        return static_cast<std::uint32_t>(c);
    }
    if (const auto it = m_clusters.find(form); it != m_clusters.end()) {
        return it->second;
    }
    const auto id = firstClusterId + static_cast<std::uint32_t>(m_clusters.size());
    m_clusters.emplace(std::string(form), id);
    return id;
}

std::uint32_t CharacterKeys::lookupForm(std::string_view form) const
{
    // Never adds an entry: a cluster not interned at build time gets unknown.
    const UChar32 c = singleCodePoint(form);
    if (c >= 0) {
        return static_cast<std::uint32_t>(c);
    }
    const auto it = m_clusters.find(form);
    return it == m_clusters.end() ? unknown : it->second;
}

std::uint32_t CharacterKeys::intern(std::string_view character)
{
    // A lone ASCII byte is already a single NFC code point, so its byte equals the key the slow
    // path would give.
    if (character.size() == 1 && static_cast<unsigned char>(character[0]) < 0x80) {
        return static_cast<unsigned char>(character[0]);
    }
    return internForm(canonicalForm(character));
}

std::uint32_t CharacterKeys::internFolded(std::string_view character)
{
    if (character.size() == 1 && static_cast<unsigned char>(character[0]) < 0x80) {
        const auto b = static_cast<unsigned char>(character[0]);
        // Adding 32 maps 'A'..'Z' to 'a'..'z'; for example, 'B' (66) becomes 98.
        return (b >= 'A' && b <= 'Z') ? b + 32u : b;
    }
    return internForm(foldedForm(character));
}

std::uint32_t CharacterKeys::exactKey(std::string_view character) const
{
    if (character.size() == 1 && static_cast<unsigned char>(character[0]) < 0x80) {
        return static_cast<unsigned char>(character[0]);
    }
    const UChar32 c = singleCodePoint(character);
    // The fast path applies only when NFC leaves the code point as it is. Otherwise the NFC form
    // decides, so U+212B gets the same key as U+00C5.
    if (c >= 0 && nfcStable(c)) {
        return static_cast<std::uint32_t>(c);
    }
    return slowExactKey(character);
}

std::uint32_t CharacterKeys::foldedKey(std::string_view character) const
{
    if (character.size() == 1 && static_cast<unsigned char>(character[0]) < 0x80) {
        const auto b = static_cast<unsigned char>(character[0]);
        return (b >= 'A' && b <= 'Z') ? b + 32u : b;
    }
    const UChar32 c = singleCodePoint(character);
    // Only U+0130 has a full lower-case mapping (i + combining dot) that
    // differs from its simple one; a lone code point has no casing context.
    if (c >= 0 && c != 0x130) {
        // Uses the simple lower-case mapping, which must itself be NFC-stable to agree with what
        // foldedForm gives.
        const UChar32 lower = u_tolower(c);
        if (nfcStable(lower)) {
            return static_cast<std::uint32_t>(lower);
        }
    }
    return slowFoldedKey(character);
}

std::uint32_t CharacterKeys::slowExactKey(std::string_view character) const
{
    return lookupForm(canonicalForm(character));
}

std::uint32_t CharacterKeys::slowFoldedKey(std::string_view character) const
{
    return lookupForm(foldedForm(character));
}

bool isLetter(std::string_view character)
{
    // Only the first code point is checked, so a letter followed by combining marks counts; empty
    // or malformed text does not.
    const UChar32 c = firstCodePoint(character);
    return c >= 0 && u_hasBinaryProperty(c, UCHAR_ALPHABETIC);
}

bool isLetterOrNumber(std::string_view character)
{
    if (character.size() == 1) {
        const auto b = static_cast<unsigned char>(character[0]);
        if (b < 0x80) {
            return (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
        }
    }
    const UChar32 c = firstCodePoint(character);
    return c >= 0
        && (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE);
}

bool isUppercase(std::string_view character)
{
    // A single code point with the Uppercase property passes at once. Otherwise the character must
    // survive upper-casing unchanged and also be cased. For example, "1" survives both mappings
    // and is not cased, so it is false, while "A" plus a combining mark is true because
    // lower-casing changes it.
    const UChar32 single = singleCodePoint(character);
    if (single >= 0 && u_hasBinaryProperty(single, UCHAR_UPPERCASE)) {
        return true;
    }
    const std::string upper = core::unicode::uppercased(character);
    if (upper != character) {
        return false;
    }
    if (single >= 0 && u_hasBinaryProperty(single, UCHAR_CASED)) {
        return true;
    }
    // Cased: case mapping changes it one way or the other.
    return core::unicode::lowercased(character) != character;
}

bool isValidUtf8(std::string_view text)
{
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    // ASCII bytes advance one at a time. Other bytes go through U8_NEXT, which skips the whole
    // sequence and gives a negative value for malformed input. Empty text counts as valid.
    for (int32_t i = 0; i < length;) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            return false;
        }
    }
    return true;
}

} // namespace typlark::matcher::detail
