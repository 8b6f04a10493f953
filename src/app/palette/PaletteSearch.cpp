// SPDX-License-Identifier: GPL-3.0-or-later
#include "PaletteSearch.h"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>

#include "core/SnippetStore.h"
#include "core/TriggerResolver.h"
#include "core/Unicode.h"

namespace typlark::app {

namespace {

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Horizontal white space: tab and the Unicode space separators.
bool isHorizontalSpace(UChar32 c)
{
    return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

// The text in user-perceived characters. ASCII text without a carriage
// return (the one ASCII pair that is a single character) is split by byte
// without asking ICU, which keeps a pass over a large library quick.
std::vector<std::string_view> characters(std::string_view text, std::vector<std::string>& storage)
{
    std::vector<std::string_view> out;
    if (isAscii(text) && text.find('\r') == std::string_view::npos) {
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i)
            out.push_back(text.substr(i, 1));
        return out;
    }
    storage = core::unicode::graphemes(text);
    out.reserve(storage.size());
    for (const auto& g : storage)
        out.push_back(g);
    return out;
}

// Folds texts into one reused buffer: a pass over a large library folds
// five fields per snippet, and allocating each time costs more than the
// folding. UTF-8 is folded as it stands, without a trip through UTF-16.
class Folder {
public:
    Folder()
    {
        UErrorCode status = U_ZERO_ERROR;
        m_map = ucasemap_open("", U_FOLD_CASE_DEFAULT, &status);
    }
    ~Folder() { ucasemap_close(m_map); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    std::string_view fold(std::string_view text)
    {
        m_buffer.resize(text.size());
        if (isAscii(text)) {
            for (std::size_t i = 0; i < text.size(); ++i) {
                const char c = text[i];
                m_buffer[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
            }
            return m_buffer;
        }
        if (!m_map)
            return m_buffer = core::unicode::caseFolded(text);
        for (int attempt = 0; attempt < 2; ++attempt) {
            UErrorCode status = U_ZERO_ERROR;
            const std::int32_t length = ucasemap_utf8FoldCase(m_map, m_buffer.data(),
                                                              static_cast<std::int32_t>(m_buffer.size()), text.data(),
                                                              static_cast<std::int32_t>(text.size()), &status);
            if (status == U_BUFFER_OVERFLOW_ERROR) {
                m_buffer.resize(static_cast<std::size_t>(length));
                continue;
            }
            if (U_FAILURE(status))
                break;
            m_buffer.resize(static_cast<std::size_t>(length));
            return m_buffer;
        }
        return m_buffer = core::unicode::caseFolded(text);
    }

private:
    UCaseMap* m_map = nullptr;
    std::string m_buffer;
};

// The group's record without its snippets: a row shows the group's name, and
// copying every snippet of the group with each hit would cost more than the
// search itself.
core::SnippetGroup withoutSnippets(const core::SnippetGroup& g)
{
    core::SnippetGroup out;
    out.id = g.id;
    out.name = g.name;
    out.prefix = g.prefix;
    out.prefixMode = g.prefixMode;
    out.terminators = g.terminators;
    out.order = g.order;
    out.timing = g.timing;
    out.caseMode = g.caseMode;
    out.plainTextOnly = g.plainTextOnly;
    out.excludedApps = g.excludedApps;
    out.createdAt = g.createdAt;
    out.modifiedAt = g.modifiedAt;
    out.readOnly = g.readOnly;
    out.packID = g.packID;
    out.extra = g.extra;
    return out;
}

double inOrderFactor(std::string_view field, std::string_view query)
{
    if (isAscii(field) && isAscii(query) && field.find('\r') == std::string_view::npos) {
        std::size_t from = 0;
        std::size_t previous = 0;
        int gaps = 0;
        for (std::size_t i = 0; i < query.size(); ++i) {
            const auto at = field.find(query[i], from);
            if (at == std::string_view::npos)
                return 0;
            if (i > 0 && at >= previous + 2)
                ++gaps;
            previous = at;
            from = at + 1;
        }
        return std::max(0.5 - 0.05 * gaps, 0.1);
    }
    std::vector<std::string> fieldStorage;
    std::vector<std::string> queryStorage;
    const auto haystack = characters(field, fieldStorage);
    const auto needles = characters(query, queryStorage);
    std::size_t from = 0;
    std::optional<std::size_t> previous;
    int gaps = 0;
    for (const auto& needle : needles) {
        std::size_t at = from;
        while (at < haystack.size() && haystack[at] != needle)
            ++at;
        if (at >= haystack.size())
            return 0;
        if (previous && at >= *previous + 2)
            ++gaps;
        previous = at;
        from = at + 1;
    }
    return std::max(0.5 - 0.05 * gaps, 0.1);
}

} // namespace

std::string PaletteSearch::fold(std::string_view text)
{
    Folder folder;
    return std::string(folder.fold(text));
}

std::string PaletteSearch::normalise(std::string_view query)
{
    auto codePointAt = [&](std::size_t i, std::size_t& next) {
        UChar32 c = 0;
        std::int32_t at = static_cast<std::int32_t>(i);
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
    if (snippet.expansionCount < 1 || !snippet.lastExpandedAt)
        return 0;
    const double days = std::chrono::duration<double>(now - *snippet.lastExpandedAt).count() / 86'400.0;
    double recency = 1.0;
    if (std::isnan(days) || days < 1)
        recency = 1.0;
    else if (days < 7)
        recency = 0.6;
    else if (days < 30)
        recency = 0.3;
    else
        recency = 0.1;
    return std::log(static_cast<double>(snippet.expansionCount) + 1) * recency;
}

double PaletteSearch::matchFactor(std::string_view field, std::string_view query)
{
    if (field == query)
        return 1.0;
    if (field.starts_with(query))
        return 0.9;
    if (field.find(query) != std::string_view::npos)
        return 0.7;
    return inOrderFactor(field, query);
}

std::vector<PaletteHit> PaletteSearch::search(std::string_view query, const core::SnippetStore& store, core::Date now,
                                              std::size_t limit)
{
    return search(query, store.groups(), store.settings(), now, limit);
}

std::vector<PaletteHit> PaletteSearch::search(std::string_view rawQuery, const std::vector<core::SnippetGroup>& groups,
                                              const core::Settings& settings, core::Date now, std::size_t limit)
{
    const std::string query = normalise(rawQuery);
    const core::TriggerResolver resolver(settings);

    // Scores first; triggers and copies only for the hits that make the cut.
    struct Scored {
        const core::Snippet* snippet;
        const core::SnippetGroup* group;
        double score;
    };
    std::vector<Scored> scored;
    Folder folder;
    std::string tags;
    for (const auto& group : groups) {
        for (const auto& snippet : group.snippets) {
            const double usage = usageFactor(snippet, now);
            if (query.empty()) {
                scored.push_back({&snippet, &group, usage});
                continue;
            }
            // A field can add no more than its weight: stop once the best so
            // far reaches it.
            double best = 3.0 * matchFactor(folder.fold(resolver.trigger(snippet, group)), query);
            if (best < 3.0)
                best = std::max(best, 3.0 * matchFactor(folder.fold(snippet.abbreviation), query));
            if (best < 2.0)
                best = std::max(best, 2.0 * matchFactor(folder.fold(snippet.label), query));
            if (best < 1.5) {
                tags.clear();
                for (const auto& tag : snippet.tags) {
                    if (!tags.empty())
                        tags += ' ';
                    tags += tag;
                }
                best = std::max(best, 1.5 * matchFactor(folder.fold(tags), query));
            }
            if (best < 1.0)
                best = std::max(best, 1.0 * matchFactor(folder.fold(snippet.content), query));
            if (best > 0)
                scored.push_back({&snippet, &group, (1 + usage) * best});
        }
    }
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
    if (scored.size() > limit)
        scored.resize(limit);

    std::vector<PaletteHit> hits;
    hits.reserve(scored.size());
    for (auto& s : scored) {
        core::SnippetGroup group = withoutSnippets(*s.group);
        std::string trigger = resolver.trigger(*s.snippet, *s.group);
        hits.push_back({*s.snippet, std::move(group), std::move(trigger), s.score});
    }
    return hits;
}

} // namespace typlark::app
