// SPDX-License-Identifier: GPL-3.0-or-later
#include "matcher/GraphemeSplitter.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace typlark::matcher::detail {

bool isAscii(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// Defined here, where BreakIterator is a complete type, so the unique_ptr member can destroy it.
GraphemeSplitter::GraphemeSplitter() = default;
GraphemeSplitter::~GraphemeSplitter() = default;

void GraphemeSplitter::boundaries(std::string_view utf8, std::vector<std::size_t>& out)
{
    out.clear();
    // Offset 0 always comes first, so empty input yields just 0 and split then produces no
    // characters.
    out.push_back(0);
    if (utf8.empty()) {
        return;
    }
    if (isAscii(utf8)) {
        // Every byte ends a character except the CR of a CR LF pair: "a\r\nb" gives 0, 1, 3, 4.
        for (std::size_t i = 1; i <= utf8.size(); ++i) {
            if (i < utf8.size() && utf8[i - 1] == '\r' && utf8[i] == '\n') {
                continue;
            }
            out.push_back(i);
        }
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    // The iterator is created on the first non-ASCII call and reused after that; a failed creation
    // is dropped, so the next call tries again.
    if (!m_iterator) {
        m_iterator.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) {
            m_iterator.reset();
        }
    }
    UText text = UTEXT_INITIALIZER;
    status = U_ZERO_ERROR;
    utext_openUTF8(&text, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
    if (m_iterator && U_SUCCESS(status)) {
        m_iterator->setText(&text, status);
    }
    if (!m_iterator || U_FAILURE(status)) {
        // No break rules: fall back to code points.
        const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
        const auto length = static_cast<int32_t>(utf8.size());
        // U8_FWD_1 steps over one code point, so each pushed offset ends one code point rather
        // than one grapheme cluster.
        for (int32_t i = 0; i < length;) {
            U8_FWD_1(s, i, length);
            out.push_back(static_cast<std::size_t>(i));
        }
        utext_close(&text);
        return;
    }
    // first() returns 0, which is already in out; each next() then yields a later boundary, up to
    // the length.
    m_iterator->first();
    for (int32_t b = m_iterator->next(); b != icu::BreakIterator::DONE; b = m_iterator->next()) {
        out.push_back(static_cast<std::size_t>(b));
    }
    // Detach the iterator from the text before the text goes away.
    UText empty = UTEXT_INITIALIZER;
    status = U_ZERO_ERROR;
    utext_openUTF8(&empty, "", 0, &status);
    m_iterator->setText(&empty, status);
    utext_close(&empty);
    utext_close(&text);
}

void GraphemeSplitter::split(std::string_view utf8, std::vector<std::string_view>& out)
{
    out.clear();
    // m_scratch is reused across calls, so repeated splits do not reallocate once it has grown.
    boundaries(utf8, m_scratch);
    for (std::size_t i = 1; i < m_scratch.size(); ++i) {
        // Each pair of neighbouring boundaries becomes one view; the views point into utf8 and are
        // only valid while it lives.
        out.push_back(utf8.substr(m_scratch[i - 1], m_scratch[i] - m_scratch[i - 1]));
    }
}

} // namespace typlark::matcher::detail
