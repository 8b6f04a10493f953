// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <compare>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Unicode helpers on ICU. Text is UTF-8 std::string everywhere in the core;
// "characters" are user-perceived characters (extended grapheme clusters).
namespace typlark::core::unicode {

std::u16string toUtf16(std::string_view utf8);
std::string fromUtf16(std::u16string_view utf16);

// Number of extended grapheme clusters.
std::size_t graphemeCount(std::string_view utf8);
// The text split into extended grapheme clusters, in order.
std::vector<std::string> graphemes(std::string_view utf8);
// Number of UTF-16 code units (what accessibility ranges and key chunks count).
std::size_t utf16Length(std::string_view utf8);

// Canonical (NFC) form, and comparison of two texts by canonical equivalence,
// so "é" precomposed equals "e" + U+0301.
std::string nfc(std::string_view utf8);
bool canonicallyEqual(std::string_view a, std::string_view b);

// Locale-independent full case mapping and default case folding.
std::string lowercased(std::string_view utf8);
std::string uppercased(std::string_view utf8);
std::string caseFolded(std::string_view utf8);

// The file-browser-like comparison used for names shown in lists:
// case-insensitive, digits compared by numeric value, collated for the
// user's locale.
std::weak_ordering localizedStandardCompare(std::string_view a, std::string_view b);
// A key whose byte order (std::string's compare) is the order of
// localizedStandardCompare: made once per text, it makes a sort of many
// texts a series of byte compares.
std::string localizedStandardKey(std::string_view utf8);

// Replaces invalid UTF-8 sequences with U+FFFD.
std::string sanitized(std::string_view bytes);

} // namespace typlark::core::unicode
