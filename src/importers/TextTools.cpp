// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextTools.h"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/Unicode.h"

namespace typlark::importers::text {

namespace {

// Decodes the scalar at `at`, moving past it; -1 for an invalid sequence.
UChar32 next(std::string_view utf8, std::size_t& at)
{
    UChar32 scalar = 0;
    auto index = static_cast<int32_t>(at);
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(utf8.data()), index, static_cast<int32_t>(utf8.size()), scalar);
    at = static_cast<std::size_t>(index);
    return scalar;
}

template <typename Predicate> std::string trim(std::string_view text, Predicate isSpace)
{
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
        return -1;
    }
    std::size_t at = 0;
    return next(utf8, at);
}

std::string trimBlanks(std::string_view text)
{
    return trim(text, [](UChar32 c) { return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR; });
}

std::string trimWhitespace(std::string_view text)
{
    return trim(text, [](UChar32 c) { return u_isUWhiteSpace(c) != 0; });
}

std::string dropCharacters(std::string_view text, std::size_t count)
{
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
    if (from.empty()) {
        return text;
    }
    std::string out;
    std::size_t start = 0;
    while (true) {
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
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

} // namespace typlark::importers::text
