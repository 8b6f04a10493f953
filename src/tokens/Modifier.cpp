// SPDX-License-Identifier: GPL-3.0-or-later
#include "Modifier.h"

#include <cstdio>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "core/Unicode.h"
#include "tokens/TextScan.h"

namespace typlark::tokens {

namespace {

icu::UnicodeString toIcu(std::string_view text)
{
    // Converts UTF-8 into ICU's UTF-16 string so the ICU case functions can work on it.
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string fromIcu(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string capitalize(std::string_view value)
{
    if (value.empty()) {
        return {};
    }
    // Splitting into grapheme clusters upper-cases the whole first user-perceived character,
    // combining marks included. The rest is copied byte for byte, so "hello world" -> "Hello
    // world" while "world" stays lower case.
    const std::vector<std::string> characters = core::unicode::graphemes(value);
    // When no clusters are found, the value comes back unchanged.
    if (characters.empty()) {
        return std::string(value);
    }
    const std::size_t firstLength = characters.front().size();
    return core::unicode::uppercased(characters.front()) + std::string(value.substr(firstLength));
}

std::string titlecase(std::string_view value)
{
    icu::UnicodeString text = toIcu(value);
    // A null break iterator means ICU's word boundaries.
    text.toTitle(nullptr, icu::Locale::getRoot());
    return fromIcu(text);
}

bool keptInUrl(UChar32 c)
{
    if (c == '-' || c == '.' || c == '_' || c == '~') {
        return true;
    }
    // Letters, marks and digits of any script stay as they are, along with "-", ".", "_" and "~".
    // Everything else, spaces and "/" included, is percent-encoded.
    const int32_t mask = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK;
    return (U_GET_GC_MASK(c) & mask) != 0;
}

std::string urlencode(std::string_view value)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(value.data());
    const auto length = static_cast<int32_t>(value.size());
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c;
        // U8_NEXT moves i past one code point and gives a negative c for an ill-formed sequence.
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            // Not UTF-8: it cannot be encoded.
            return std::string(value);
        }
        if (keptInUrl(c)) {
            out.append(value.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
            continue;
        }
        // Each UTF-8 byte of a character that is not kept becomes one %XX escape. For a space
        // (0x20): hex[0x20 >> 4] is '2' and hex[0x20 & 0xF] is '0', which gives "%20".
        for (int32_t b = start; b < i; ++b) {
            out += '%';
            out += hex[bytes[b] >> 4];
            out += hex[bytes[b] & 0xF];
        }
    }
    return out;
}

std::string jsonescape(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out;
}

bool isLineBreak(UChar32 c)
{
    // LF, VT, FF, CR, NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR.
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::string firstline(std::string_view value)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(value.data());
    const auto length = static_cast<int32_t>(value.size());
    int32_t lineStart = 0;
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // Returns the first non-empty line, skipping leading empty lines. Trace "\n\nabc\ndef":
        // the first two breaks only move lineStart to 2; the break at byte 5 returns "abc". An
        // ill-formed byte gives a negative c, is not a break and stays in the line.
        if (isLineBreak(c)) {
            if (start > lineStart) {
                return std::string(
                    value.substr(static_cast<std::size_t>(lineStart), static_cast<std::size_t>(start - lineStart)));
            }
            lineStart = i;
        }
    }
    // With no break after the content, the rest from lineStart is returned; text made only of
    // breaks gives an empty string.
    return std::string(value.substr(static_cast<std::size_t>(lineStart)));
}

} // namespace

std::string Modifier::apply(std::string_view name, std::string_view value)
{
    // Names are compared in lower case, so "UPPER" and "Upper" both work, and each long name also
    // has a short alias.
    const std::string key = detail::lowercased(name);
    if (key == "uppercase" || key == "upper") {
        return core::unicode::uppercased(value);
    }
    if (key == "lowercase" || key == "lower") {
        return core::unicode::lowercased(value);
    }
    if (key == "capitalize") {
        return capitalize(value);
    }
    if (key == "titlecase" || key == "title") {
        return titlecase(value);
    }
    if (key == "trim") {
        return std::string(detail::trimWhitespace(value));
    }
    if (key == "urlencode" || key == "url") {
        return urlencode(value);
    }
    if (key == "jsonescape" || key == "json") {
        return jsonescape(value);
    }
    if (key == "firstline" || key == "first") {
        return firstline(value);
    }
    // An unknown modifier leaves the value unchanged instead of failing the token.
    return std::string(value);
}

} // namespace typlark::tokens
