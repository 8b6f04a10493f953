// SPDX-License-Identifier: GPL-3.0-or-later
#include "PaletteSearch.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cmath>

#include "app/palette/PaletteIndex.h"
#include "app/palette/PaletteText.h"
#include "core/SnippetStore.h"

namespace typlark::app {

namespace {

// Horizontal white space: tab and the Unicode space separators.
bool isHorizontalSpace(UChar32 c)
{
    // U_SPACE_SEPARATOR covers the space and the no-break spaces. Line feed and carriage return
    // are control characters, so they never count.
    return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

} // namespace

std::string PaletteSearch::fold(std::string_view text)
{
    std::string out;
    palette::TextFolder().fold(text, out);
    return out;
}

std::string PaletteSearch::normalise(std::string_view query)
{
    auto codePointAt = [&](std::size_t i, std::size_t& next) {
        UChar32 c = 0;
        std::int32_t at = static_cast<std::int32_t>(i);
        // U8_NEXT moves at past the code point. An ill-formed sequence gives a negative c, which
        // is not space, so trimming stops there.
        U8_NEXT(query.data(), at, static_cast<std::int32_t>(query.size()), c);
        next = static_cast<std::size_t>(at);
        return c;
    };
    std::size_t start = 0;
    while (start < query.size()) {
        std::size_t next = 0;
        if (!isHorizontalSpace(codePointAt(start, next)))
            break;
        start = next;
    }
    std::size_t end = start;
    // end follows the byte after the last code point that is not space. For example, "  ab \t"
    // gives start 2 and end 4, so "ab" is folded. An all-space query gives an empty result.
    for (std::size_t i = start; i < query.size();) {
        std::size_t next = 0;
        const UChar32 c = codePointAt(i, next);
        if (!isHorizontalSpace(c))
            end = next;
        i = next;
    }
    return fold(query.substr(start, end - start));
}

double PaletteSearch::usageFactor(const core::Snippet& snippet, core::Date now)
{
    if (snippet.expansionCount() < 1 || !snippet.lastExpandedAt())
        return 0;
    // Days are fractional, and a timestamp after now makes them negative.
    const double days = std::chrono::duration<double>(now - *snippet.lastExpandedAt()).count() / 86'400.0;
    double recency = 1.0;
    // A NaN or negative age counts as today. For example, 9 expansions 3 days ago give log(10) ×
    // 0.6 ≈ 1.38.
    if (std::isnan(days) || days < 1)
        recency = 1.0;
    else if (days < 7)
        recency = 0.6;
    else if (days < 30)
        recency = 0.3;
    else
        recency = 0.1;
    // The logarithm keeps heavy use from swamping the match factor: 99 expansions weigh only twice
    // as much as 9.
    return std::log(static_cast<double>(snippet.expansionCount()) + 1) * recency;
}

double PaletteSearch::matchFactor(std::string_view field, std::string_view query)
{
    palette::TextFolder folder;
    const auto characters = palette::TextFolder::charactersOf(field);
    std::vector<std::uint8_t> edges;
    // Grapheme edges are worked out only for a field whose characters are clusters. Bytes and code
    // points are found from the text itself.
    if (characters == palette::Characters::edges)
        folder.appendEdges(field, edges);
    return palette::matchFactor({field, characters, edges.data()}, {query, folder.characters(query)});
}

std::vector<PaletteHit> PaletteSearch::search(std::string_view query, const core::SnippetStore& store, core::Date now,
                                              std::size_t limit)
{
    return search(query, store.groups(), store.settings(), now, limit);
}

std::vector<PaletteHit> PaletteSearch::search(std::string_view query, const std::vector<core::SnippetGroup>& groups,
                                              const core::Settings& settings, core::Date now, std::size_t limit)
{
    // A fresh index is folded for every call, so these overloads cost a full pass over the library
    // each time.
    return PaletteIndex(groups, settings).search(query, now, limit);
}

} // namespace typlark::app
