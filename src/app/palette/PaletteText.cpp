// SPDX-License-Identifier: GPL-3.0-or-later
#include "PaletteText.h"

#include <unicode/ubrk.h>
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>

#include "core/Unicode.h"

namespace typlark::app::palette {

namespace {

bool isAscii(std::string_view text)
{
    // Every byte of a multi-byte UTF-8 sequence is 0x80 or above, so this is true only for text
    // made of single-byte code points.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isContinuation(char c)
{
    // UTF-8 continuation bytes have the form 10xxxxxx.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Whether `length` bytes at `at` are exactly one character of the field:
// edges at both ends and none between.
bool isWholeCharacter(const FoldedField& field, std::size_t at, std::size_t length)
{
    if (field.characters == Characters::edges) {
        // A field's edge array has one more entry than its text, so at + length may equal the
        // text's size.
        if (!field.edges[at] || !field.edges[at + length])
            return false;
        for (std::size_t i = at + 1; i < at + length; ++i) {
            if (field.edges[i])
                return false;
        }
        return true;
    }
    // Code points: an edge wherever a code point starts.
    const std::string_view text = field.text;
    // The match must start and end on code point starts, with no code point starting inside it.
    if (isContinuation(text[at]) || (at + length < text.size() && isContinuation(text[at + length])))
        return false;
    for (std::size_t i = at + 1; i < at + length; ++i) {
        if (!isContinuation(text[i]))
            return false;
    }
    return true;
}

} // namespace

double matchFactor(FoldedField field, const FoldedQuery& query)
{
    const std::string_view text = field.text;
    // These byte comparisons are valid because the field and the query were folded the same way.
    if (text == query.text)
        return 1.0;
    if (text.starts_with(query.text))
        return 0.9;
    if (text.find(query.text) != std::string_view::npos)
        return 0.7;

    // The query's characters in order; a gap is any character between two
    // matched ones (not before the first).
    std::size_t from = 0;
    std::size_t previousEnd = 0;
    bool first = true;
    int gaps = 0;
    for (const std::string_view needle : query.characters) {
        std::size_t at = 0;
        // A bytes field is ASCII without carriage returns, so a query character of several bytes
        // cannot occur in it.
        if (field.characters == Characters::bytes) {
            if (needle.size() != 1)
                return 0;
            at = text.find(needle.front(), from);
            if (at == std::string_view::npos)
                return 0;
        } else {
            // A byte match that cuts a character in two is skipped, and the search goes on one
            // byte further.
            for (at = from;; ++at) {
                at = text.find(needle, at);
                if (at == std::string_view::npos)
                    return 0;
                if (isWholeCharacter(field, at, needle.size()))
                    break;
            }
        }
        // For example, query "abc" against "axbyyc" finds a at 0, b at 2 (one gap) and c at 5 (a
        // second gap), which gives 0.5 - 0.1 = 0.4. The floor of 0.1 is reached at 8 gaps.
        if (!first && at > previousEnd)
            ++gaps;
        first = false;
        previousEnd = from = at + needle.size();
    }
    return std::max(0.5 - 0.05 * gaps, 0.1);
}

TextFolder::TextFolder()
{
    UErrorCode status = U_ZERO_ERROR;
    // If the case map fails to open, it stays null, and fold() uses core::unicode::caseFolded
    // instead.
    m_caseMap = ucasemap_open("", U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status))
        m_caseMap = nullptr;
    status = U_ZERO_ERROR;
    // If the break iterator fails to open, it stays null, and appendEdges() marks code point
    // starts instead.
    m_breaks = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    if (U_FAILURE(status))
        m_breaks = nullptr;
}

TextFolder::~TextFolder()
{
    if (m_breaks)
        ubrk_close(m_breaks);
    if (m_caseMap)
        ucasemap_close(m_caseMap);
}

bool TextFolder::isPlain(std::string_view text)
{
    // ASCII holds one pair that is a single character: a carriage return
    // and a line feed.
    return isAscii(text) && text.find('\r') == std::string_view::npos;
}

Characters TextFolder::charactersOf(std::string_view text)
{
    auto kind = Characters::bytes;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(text.size());) {
        const char byte = text[static_cast<std::size_t>(i)];
        // A carriage return followed by a line feed is one cluster and needs edges. A lone
        // carriage return is a character of its own, so code points suffice.
        if (byte == '\r') {
            if (static_cast<std::size_t>(i) + 1 < text.size() && text[static_cast<std::size_t>(i) + 1] == '\n')
                return Characters::edges;
            kind = Characters::codePoints;
        }
        if (static_cast<unsigned char>(byte) < 0x80) {
            ++i;
            continue;
        }
        kind = Characters::codePoints;
        UChar32 c = 0;
        U8_NEXT(text.data(), i, static_cast<std::int32_t>(text.size()), c);
        // U8_NEXT gives a negative value for an ill-formed sequence.
        if (c < 0)
            return Characters::edges; // ill-formed: as the break iterator sees it
        // Every rule that joins code points into one character needs a code
        // point of another class than these (an extender, a joiner, a
        // spacing mark, a prepended one, a regional indicator, Hangul).
        switch (u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK)) {
        case U_GCB_OTHER:
        case U_GCB_CONTROL:
        case U_GCB_CR:
        case U_GCB_LF:
            break;
        default:
            return Characters::edges;
        }
    }
    return kind;
}

void TextFolder::fold(std::string_view text, std::string& out)
{
    // Folding ASCII keeps the length, so the output is sized to the input. The ICU path below
    // resizes it again.
    out.resize(text.size());
    if (isAscii(text)) {
        std::transform(text.begin(), text.end(), out.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
        return;
    }
    if (m_caseMap) {
        // UTF-8 is folded as it stands, without a trip through UTF-16.
        for (int attempt = 0; attempt < 2; ++attempt) {
            UErrorCode status = U_ZERO_ERROR;
            const std::int32_t length = ucasemap_utf8FoldCase(m_caseMap, out.data(),
                                                              static_cast<std::int32_t>(out.size()), text.data(),
                                                              static_cast<std::int32_t>(text.size()), &status);
            if (status == U_BUFFER_OVERFLOW_ERROR) {
                out.resize(static_cast<std::size_t>(length));
                continue;
            }
            if (U_FAILURE(status))
                break;
            out.resize(static_cast<std::size_t>(length));
            return;
        }
    }
    // This is reached when there is no case map, or when ICU fails twice.
    out = core::unicode::caseFolded(text);
}

void TextFolder::appendEdges(std::string_view text, std::vector<std::uint8_t>& out)
{
    const std::size_t start = out.size();
    // One entry per byte plus one for the end, appended after the edges of earlier fields. Both
    // ends are always edges.
    out.resize(start + text.size() + 1, 0);
    std::uint8_t* edges = out.data() + start;
    edges[0] = 1;
    edges[text.size()] = 1;
    if (m_breaks) {
        UErrorCode status = U_ZERO_ERROR;
        UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
        if (U_SUCCESS(status))
            ubrk_setUText(m_breaks, utext, &status);
        if (U_SUCCESS(status)) {
            for (std::int32_t edge = ubrk_first(m_breaks); edge != UBRK_DONE; edge = ubrk_next(m_breaks)) {
                if (edge >= 0 && static_cast<std::size_t>(edge) <= text.size())
                    edges[edge] = 1;
            }
        }
        utext_close(utext);
        // On failure, the loop below adds code point starts to whatever marks were already set.
        if (U_SUCCESS(status))
            return;
    }
    // Without a break iterator: code points.
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(text.size());) {
        edges[i] = 1;
        U8_FWD_1(text.data(), i, static_cast<std::int32_t>(text.size()));
    }
}

std::vector<std::string_view> TextFolder::characters(std::string_view text)
{
    std::vector<std::string_view> out;
    // In plain text, every byte is a character.
    if (isPlain(text)) {
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i)
            out.push_back(text.substr(i, 1));
        return out;
    }
    std::vector<std::uint8_t> edges;
    appendEdges(text, edges);
    std::size_t start = 0;
    // Each character runs from one edge to the next. For example, "e" followed by a combining
    // acute accent, then "x", gives two characters: the three bytes of the accented e, and "x".
    for (std::size_t i = 1; i <= text.size(); ++i) {
        if (edges[i]) {
            out.push_back(text.substr(start, i - start));
            start = i;
        }
    }
    return out;
}

} // namespace typlark::app::palette
