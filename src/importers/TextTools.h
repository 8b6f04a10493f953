// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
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

} // namespace typlark::importers::text
