// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <memory>

#include <string_view>
#include <unicode/uversion.h>
#include <vector>

U_NAMESPACE_BEGIN
class BreakIterator;
U_NAMESPACE_END

namespace typlark::matcher::detail {

// Splits UTF-8 text into extended grapheme clusters without copying it,
// keeping one break iterator for a whole batch of triggers. ASCII text takes
// a shortcut: every byte is a character except CR LF, which is one.
class GraphemeSplitter {
public:
    GraphemeSplitter();
    ~GraphemeSplitter();
    GraphemeSplitter(const GraphemeSplitter&) = delete;
    GraphemeSplitter& operator=(const GraphemeSplitter&) = delete;

    // Byte offsets of the character boundaries, 0 and the length included.
    void boundaries(std::string_view utf8, std::vector<std::size_t>& out);
    // The characters, as views into `utf8`.
    void split(std::string_view utf8, std::vector<std::string_view>& out);

private:
    std::unique_ptr<icu::BreakIterator> m_iterator;
    std::vector<std::size_t> m_scratch;
};

bool isAscii(std::string_view text);

} // namespace typlark::matcher::detail
