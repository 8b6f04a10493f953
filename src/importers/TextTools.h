// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/umachine.h>

// Small text helpers the readers share.
namespace typlark::importers::text {

// The first Unicode scalar of UTF-8 text; -1 for empty or invalid text.
UChar32 firstScalar(std::string_view utf8);
// Without spaces, tabs and other horizontal blanks at both ends.
std::string trimBlanks(std::string_view text);
// Without any white space (line breaks included) at both ends.
std::string trimWhitespace(std::string_view text);
// Drops the first `count` user-perceived characters.
std::string dropCharacters(std::string_view text, std::size_t count);
// The first `count` user-perceived characters.
std::string prefixCharacters(std::string_view text, std::size_t count);
// Every occurrence of `from` replaced by `to`.
std::string replaceAll(std::string text, std::string_view from, std::string_view to);
// Well-formed UTF-8.
bool isUtf8(std::string_view bytes);
// ISO Latin-1 bytes as UTF-8.
std::string latin1ToUtf8(std::string_view bytes);
// How bytes that are neither UTF-8 nor marked UTF-16 or UTF-32 are read.
enum class Legacy {
    latin1, // as ISO Latin-1, as older exports were written
    refuse,
};
// A text file's bytes as UTF-8: UTF-8 as it is (its byte-order mark
// dropped), UTF-16 and UTF-32 with a byte-order mark converted, other bytes
// as `legacy` says. None for bytes that are not text: a NUL without a mark,
// or UTF-16 or UTF-32 that does not decode.
std::optional<std::string> decodeText(std::string_view bytes, Legacy legacy = Legacy::latin1);
// The same, without a copy when the bytes are UTF-8: the text then views
// `bytes`, else `converted`.
std::optional<std::string_view> decodeText(std::string_view bytes, std::string& converted, Legacy legacy);

} // namespace typlark::importers::text
