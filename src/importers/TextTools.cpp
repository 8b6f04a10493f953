// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextTools.h"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "core/Unicode.h"

namespace typlark::importers::text {

namespace {

// Decodes the scalar at `at`, moving past it; -1 for an invalid sequence.
UChar32 next(std::string_view utf8, std::size_t& at)
{
    UChar32 scalar = 0;
    auto index = static_cast<int32_t>(at);
    // U8_NEXT moves the index past the sequence even when it is invalid. It then returns a
    // negative scalar, which callers test.
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(utf8.data()), index, static_cast<int32_t>(utf8.size()), scalar);
    at = static_cast<std::size_t>(index);
    return scalar;
}

template <typename Predicate> std::string trim(std::string_view text, Predicate isSpace)
{
    // Stops at the first invalid sequence from either end, so broken bytes are never trimmed away.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t at = start;
        const UChar32 scalar = next(text, at);
        if (scalar < 0 || !isSpace(scalar)) {
            break;
        }
        start = at;
    }
    std::size_t end = text.size();
    while (end > start) {
        std::size_t begin = end - 1;
        // Steps back over continuation bytes (10xxxxxx) to the lead byte of the last scalar before
        // decoding it.
        while (begin > start && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80) {
            --begin;
        }
        std::size_t at = begin;
        const UChar32 scalar = next(text, at);
        if (scalar < 0 || !isSpace(scalar)) {
            break;
        }
        end = begin;
    }
    return std::string(text.substr(start, end - start));
}

} // namespace

UChar32 firstScalar(std::string_view utf8)
{
    if (utf8.empty()) {
        // -1 for empty input, the same value callers get for an invalid first sequence.
        return -1;
    }
    std::size_t at = 0;
    return next(utf8, at);
}

std::string trimBlanks(std::string_view text)
{
    // Only tabs and space separators count, so line breaks survive. trimWhitespace below also
    // strips newlines.
    return trim(text, [](UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; });
}

std::string trimWhitespace(std::string_view text)
{
    return trim(text, [](UChar32 c) { return u_isUWhiteSpace(c) != 0; });
}

std::string dropCharacters(std::string_view text, std::size_t count)
{
    // Counts grapheme clusters. The fast path applies when the first count bytes are ASCII and the
    // byte after them is ASCII or the end. For example, dropCharacters("key:tab", 4) gives "tab"
    // without segmenting. Text shorter than count takes the slow path and gives "".
    if (text.size() >= count
        && std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(count),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        // ASCII ahead: no cluster can join across the cut unless a combining
        // mark follows, which the slow path handles.
        if (text.size() == count || static_cast<unsigned char>(text[count]) < 0x80) {
            return std::string(text.substr(count));
        }
    }
    const auto chars = core::unicode::graphemes(text);
    std::string out;
    for (std::size_t i = count; i < chars.size(); ++i) {
        out += chars[i];
    }
    return out;
}

std::string prefixCharacters(std::string_view text, std::size_t count)
{
    // The fast path returns text that is all ASCII and no longer than count. Anything else is cut
    // by grapheme.
    if (text.size() <= count
        && std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return std::string(text);
    }
    const auto chars = core::unicode::graphemes(text);
    std::string out;
    for (std::size_t i = 0; i < count && i < chars.size(); ++i) {
        out += chars[i];
    }
    return out;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to)
{
    // An empty pattern returns the text unchanged; find of an empty string would match at every
    // position and never stop.
    if (from.empty()) {
        return text;
    }
    std::string out;
    std::size_t start = 0;
    while (true) {
        // Matches do not overlap and are found left to right. "aaa" with "aa" replaced gives one
        // replacement and a trailing "a".
        const auto found = text.find(from, start);
        if (found == std::string::npos) {
            break;
        }
        out.append(text, start, found - start);
        out += to;
        start = found + from.size();
    }
    out.append(text, start, std::string::npos);
    return out;
}

bool isUtf8(std::string_view bytes)
{
    // Empty input counts as valid.
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (next(bytes, at) < 0) {
            return false;
        }
    }
    return true;
}

std::string latin1ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            // Each byte from 0x80 up becomes two bytes. For example, 0xE9 becomes 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

namespace {

enum class Encoding { utf16, utf32 };

// UTF-16 or UTF-32 after its mark as UTF-8; none when a unit is not a
// scalar (a lone surrogate, a value past U+10FFFF) or the bytes end mid-unit.
std::optional<std::string> fromUnits(std::string_view bytes, Encoding encoding, bool bigEndian)
{
    const std::size_t width = encoding == Encoding::utf16 ? 2 : 4;
    // A length that is not a multiple of the unit width means the bytes end mid-unit.
    if (bytes.size() % width != 0) {
        return std::nullopt;
    }
    auto unitAt = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            // Reads the unit's bytes most significant first, from the front for big-endian or from
            // the back for little-endian.
            const auto byte = static_cast<unsigned char>(bytes[at + (bigEndian ? i : width - 1 - i)]);
            value = (value << 8) | byte;
        }
        return value;
    };
    std::string out;
    out.reserve(bytes.size() / width);
    for (std::size_t at = 0; at < bytes.size(); at += width) {
        std::uint32_t scalar = unitAt(at);
        // A lead surrogate takes the next unit as its pair and fails if that unit is missing or
        // not a trail.
        if (encoding == Encoding::utf16 && U16_IS_LEAD(scalar)) {
            at += width;
            if (at >= bytes.size() || !U16_IS_TRAIL(unitAt(at))) {
                return std::nullopt;
            }
            scalar = U16_GET_SUPPLEMENTARY(scalar, unitAt(at));
        }
        // Rejects a trail surrogate with no lead, and a UTF-32 value out of range. This check
        // makes the unchecked append below take only valid scalars.
        if (scalar > 0x10FFFF || U_IS_SURROGATE(scalar)) {
            return std::nullopt;
        }
        char buffer[U8_MAX_LENGTH];
        std::int32_t length = 0;
        U8_APPEND_UNSAFE(reinterpret_cast<std::uint8_t*>(buffer), length, scalar);
        out.append(buffer, static_cast<std::size_t>(length));
    }
    return out;
}

} // namespace

std::optional<std::string> decodeText(std::string_view bytes, Legacy legacy)
{
    std::string converted;
    const auto text = decodeText(bytes, converted, legacy);
    if (!text) {
        return std::nullopt;
    }
    // The view points either into converted, which is moved out, or into the caller's bytes with
    // any UTF-8 mark removed, which must be copied.
    return text->data() == converted.data() ? std::move(converted) : std::string(*text);
}

std::optional<std::string_view> decodeText(std::string_view bytes, std::string& converted, Legacy legacy)
{
    auto keep = [&converted](std::optional<std::string> text) -> std::optional<std::string_view> {
        if (!text) {
            return std::nullopt;
        }
        converted = std::move(*text);
        return std::string_view(converted);
    };
    // UTF-32's little-endian mark starts with UTF-16's: test it first.
    if (bytes.starts_with(std::string_view("\xFF\xFE\0\0", 4))) {
        return keep(fromUnits(bytes.substr(4), Encoding::utf32, false));
    }
    if (bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4))) {
        return keep(fromUnits(bytes.substr(4), Encoding::utf32, true));
    }
    if (bytes.starts_with("\xFF\xFE")) {
        return keep(fromUnits(bytes.substr(2), Encoding::utf16, false));
    }
    if (bytes.starts_with("\xFE\xFF")) {
        return keep(fromUnits(bytes.substr(2), Encoding::utf16, true));
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    // A NUL byte in unmarked text refuses it as not text. UTF-16 without a mark is refused this
    // way too.
    if (bytes.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    if (isUtf8(bytes)) {
        // Valid UTF-8 comes back as a view into the input with no copy, and converted is left
        // untouched.
        return bytes;
    }
    // Invalid UTF-8 is refused or read as Latin-1, depending on the caller's Legacy choice.
    if (legacy == Legacy::refuse) {
        return std::nullopt;
    }
    return keep(latin1ToUtf8(bytes));
}

} // namespace typlark::importers::text
