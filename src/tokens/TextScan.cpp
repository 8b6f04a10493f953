// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextScan.h"

#include <charconv>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/Unicode.h"

namespace typlark::tokens::detail {

namespace {

template <typename Predicate> std::string_view trimmed(std::string_view text, Predicate isSpace)
{
    // The front loop walks forward one code point at a time while each is a space.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        // Trimming stops at an ill-formed sequence as well, so broken UTF-8 at an edge is never
        // trimmed away.
        if (c < 0 || !isSpace(c)) {
            break;
        }
        start = next;
    }
    int32_t end = length;
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        // U8_PREV steps previous back to the start of the code point before it, never below start,
        // so the back scan cannot cross what the front scan kept.
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !isSpace(c)) {
            break;
        }
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

} // namespace

std::string_view trimHorizontal(std::string_view text)
{
    // Tab plus category Zs. LF and CR are not Zs, so line breaks at the ends remain.
    return trimmed(text, [](UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; });
}

std::string_view trimWhitespace(std::string_view text)
{
    return trimmed(text, [](UChar32 c) { return u_isUWhiteSpace(c) != 0; });
}

std::optional<std::int64_t> parseSignedDecimal(std::string_view text)
{
    // A "+" is stripped here because from_chars accepts only "-". A "-" right after it is
    // rejected, so "+-5" fails.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    const std::size_t digitsStart = !text.empty() && text.front() == '-' ? 1 : 0;
    // An empty string or a bare sign has no digits.
    if (text.size() == digitsStart) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    // from_chars reports values beyond int64 as an error; a ptr short of the end rejects trailing
    // characters such as "12a".
    if (error != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

std::string lowercased(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        // At the first non-ASCII byte, the ASCII work so far is dropped and the whole original
        // text is lower-cased with Unicode rules.
        if (static_cast<unsigned char>(c) >= 0x80) {
            return core::unicode::lowercased(text);
        }
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

} // namespace typlark::tokens::detail
