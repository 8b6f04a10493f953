// SPDX-License-Identifier: GPL-3.0-or-later
#include "PaletteIndex.h"

#include <algorithm>

#include "app/palette/PaletteText.h"

namespace typlark::app {

// Each snippet's five fields are folded into one shared string, m_text, and every Field records
// its offset and length within it. Fields that need edge data append that data to m_edges. Each
// entry keeps pointers to its snippet and group, so the groups passed in must stay alive and
// unmoved while the index is used.
PaletteIndex::PaletteIndex(const std::vector<core::SnippetGroup>& groups, const core::Settings& settings)
    : m_resolver(settings)
{
    palette::TextFolder folder;
    std::string folded;
    std::string tags;
    // field.edges stores an index rather than a pointer, because m_edges may reallocate as later
    // fields append to it.
    auto add = [&](std::string_view text) {
        folder.fold(text, folded);
        Field field;
        field.offset = m_text.size();
        field.length = folded.size();
        m_text += folded;
        field.characters = palette::TextFolder::charactersOf(folded);
        if (field.characters == palette::Characters::edges) {
            field.edges = m_edges.size();
            folder.appendEdges(folded, m_edges);
        }
        return field;
    };
    // A rough size estimate, used only to reserve capacity: each abbreviation is counted twice and
    // each tag as 16 bytes. The reserve adds a further sixteenth as slack.
    std::size_t count = 0;
    std::size_t bytes = 0;
    for (const auto& group : groups) {
        count += group.snippets.size();
        for (const auto& snippet : group.snippets)
            bytes += group.prefix.size() + snippet.abbreviation.size() * 2 + snippet.label.size()
                + snippet.content.size() + 16 * snippet.tags().size();
    }
    m_entries.reserve(count);
    m_text.reserve(bytes + bytes / 16);
    for (const auto& group : groups) {
        for (const auto& snippet : group.snippets) {
            tags.clear();
            for (const auto& tag : snippet.tags()) {
                if (!tags.empty())
                    tags += ' ';
                tags += tag;
            }
            // The field order is trigger, abbreviation, label, tags, content. search relies on
            // this order, weighting the fields 3, 3, 2, 1.5 and 1.
            m_entries.push_back({&snippet,
                                 &group,
                                 {add(m_resolver.trigger(snippet, group)), add(snippet.abbreviation),
                                  add(snippet.label), add(tags), add(snippet.content)}});
        }
    }
}

std::vector<PaletteHit> PaletteIndex::search(std::string_view rawQuery, core::Date now, std::size_t limit) const
{
    const std::string text = PaletteSearch::normalise(rawQuery);
    // Split by byte for plain text, or ICU's way; ICU is not asked per field.
    palette::FoldedQuery query{text, {}};
    // Plain text is split into one-byte characters. Other text is split once by the folder, here
    // rather than once per field.
    if (palette::TextFolder::isPlain(text)) {
        query.characters.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i)
            query.characters.push_back(std::string_view(text).substr(i, 1));
    } else {
        query.characters = palette::TextFolder().characters(text);
    }
    // The edges pointer is formed from the stored index at search time, when m_edges no longer
    // grows.
    auto field = [this](const Field& f) {
        return palette::FoldedField{std::string_view(m_text).substr(f.offset, f.length), f.characters,
                                    m_edges.data() + f.edges};
    };

    // Scores first; triggers and copies only for the hits that make the cut.
    struct Scored {
        std::size_t entry;
        double score;
    };
    std::vector<Scored> scored;
    scored.reserve(m_entries.size());
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        // An empty query keeps every entry, ranked by usage alone.
        if (text.empty()) {
            scored.push_back({i, PaletteSearch::usageFactor(*entry.snippet, now)});
            continue;
        }
        // A field can add no more than its weight: stop once the best so far
        // reaches it.
        const auto& f = entry.fields;
        // The weights never rise from one field to the next, so once best reaches the next weight,
        // the remaining fields are skipped. For example, a label factor of 0.8 gives 1.6, which
        // skips both tags (1.5) and content (1.0).
        double best = 3.0 * palette::matchFactor(field(f[0]), query);
        if (best < 3.0)
            best = std::max(best, 3.0 * palette::matchFactor(field(f[1]), query));
        if (best < 2.0)
            best = std::max(best, 2.0 * palette::matchFactor(field(f[2]), query));
        if (best < 1.5)
            best = std::max(best, 1.5 * palette::matchFactor(field(f[3]), query));
        if (best < 1.0)
            best = std::max(best, 1.0 * palette::matchFactor(field(f[4]), query));
        // Entries that match no field are dropped. A match score is multiplied by 1 + usage, so an
        // entry with no usage keeps its raw match score.
        if (best > 0)
            scored.push_back({i, (1 + PaletteSearch::usageFactor(*entry.snippet, now)) * best});
    }
    // Best first, ties in library order; only the first `limit` are sorted.
    const auto before = [](const Scored& a, const Scored& b) {
        return a.score > b.score || (a.score == b.score && a.entry < b.entry);
    };
    // A limit of 0 returns no hits. A limit larger than the number of matches keeps them all.
    const std::size_t kept = std::min(limit, scored.size());
    std::partial_sort(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(kept), scored.end(), before);
    scored.resize(kept);

    std::vector<PaletteHit> hits;
    hits.reserve(scored.size());
    for (const auto& s : scored) {
        const Entry& entry = m_entries[s.entry];
        // The trigger is resolved a second time, but only for the hits that were kept. Each hit
        // gets its group without the snippet list.
        hits.push_back({*entry.snippet, entry.group->withoutSnippets(),
                        m_resolver.trigger(*entry.snippet, *entry.group), s.score});
    }
    return hits;
}

} // namespace typlark::app
