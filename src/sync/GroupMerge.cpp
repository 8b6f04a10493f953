// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/GroupMerge.h"

#include <tuple>
#include <unordered_map>
#include <vector>

namespace typlark::sync {

using core::Snippet;
using core::SnippetGroup;
using core::Uuid;

// The comparisons below list the fields by hand to avoid copying whole
// groups; a new stored field must be added to them.
static_assert(Snippet::knownKeys.size() == 20, "a new snippet field needs a place in sameContent");
static_assert(SnippetGroup::knownKeys.size() == 15, "a new group field needs a place in sameFields");

// Dates are compared to the whole second, e.g. 12:00:00.700 and 12:00:00.200 are equal, while
// 12:00:00.900 and 12:00:01.100 are not.
core::Date floored(core::Date date)
{
    return std::chrono::floor<std::chrono::seconds>(date);
}

// modifiedAt and the snippets are not compared, so two groups that differ only in those count as
// having the same fields.
bool sameFields(const SnippetGroup& a, const SnippetGroup& b)
{
    return std::tie(a.id, a.name, a.prefix, a.prefixMode, a.terminators, a.order, a.timing, a.caseMode, a.plainTextOnly,
                    a.excludedApps, a.readOnly, a.packID, a.extra)
        == std::tie(b.id, b.name, b.prefix, b.prefixMode, b.terminators, b.order, b.timing, b.caseMode, b.plainTextOnly,
                    b.excludedApps, b.readOnly, b.packID, b.extra)
        && floored(a.createdAt) == floored(b.createdAt);
}

// Usage statistics (expansion count, last expansion) are not compared, so snippets that differ
// only in use have the same content.
bool sameContent(const Snippet& a, const Snippet& b)
{
    return std::tie(a.id, a.label, a.abbreviation, a.content, a.tags(), a.notes(), a.timing, a.caseMode, a.isRegex,
                    a.prefixMode, a.customPrefix(), a.terminators(), a.fields(), a.richText(), a.script(), a.ai(),
                    a.extra())
        == std::tie(b.id, b.label, b.abbreviation, b.content, b.tags(), b.notes(), b.timing, b.caseMode, b.isRegex,
                    b.prefixMode, b.customPrefix(), b.terminators(), b.fields(), b.richText(), b.script(), b.ai(),
                    b.extra())
        && floored(a.createdAt) == floored(b.createdAt) && floored(a.modifiedAt) == floored(b.modifiedAt);
}

// Snippets are compared pairwise by position, so the same snippets in another order are not equal.
bool syncEquals(const SnippetGroup& a, const SnippetGroup& b)
{
    if (a.snippets.size() != b.snippets.size() || !sameFields(a, b)) {
        return false;
    }
    for (std::size_t i = 0; i < a.snippets.size(); ++i) {
        if (!sameContent(a.snippets[i], b.snippets[i])) {
            return false;
        }
    }
    return true;
}

// The receiver's content is kept with the larger expansion count and the later last expansion.
// Example: a receiver with count 3 and no last expansion, against another with count 5 expanded at
// t, gives count 5 at t.
Snippet mergingStats(const Snippet& receiver, const Snippet& other)
{
    Snippet result = receiver;
    std::optional<core::Date> last = receiver.lastExpandedAt();
    if (last && other.lastExpandedAt()) {
        last = std::max(*last, *other.lastExpandedAt());
    } else if (!last) {
        last = other.lastExpandedAt();
    }
    result.setUsage(std::max(receiver.expansionCount(), other.expansionCount()), last);
    return result;
}

namespace GroupMerge {

namespace {

using Table = std::unordered_map<Uuid, const Snippet*>;

Table tableOf(const SnippetGroup& group)
{
    Table table;
    table.reserve(group.snippets.size());
    for (const auto& snippet : group.snippets) {
        table.emplace(snippet.id, &snippet); // the first occurrence counts
    }
    return table;
}

const Snippet* find(const Table& table, const Uuid& id)
{
    const auto it = table.find(id);
    return it == table.end() ? nullptr : it->second;
}

} // namespace

Result merge(const std::optional<SnippetGroup>& base, const SnippetGroup& local, const SnippetGroup& remote)
{
    const SnippetGroup* fieldsFrom = nullptr;
    // The group's fields come from the side that alone changed them since base. Without a base, or
    // when both or neither changed them, the later modifiedAt wins, and a tie goes to remote.
    if (base && !sameFields(local, *base) && sameFields(remote, *base)) {
        fieldsFrom = &local;
    } else if (base && sameFields(local, *base) && !sameFields(remote, *base)) {
        fieldsFrom = &remote;
    } else {
        fieldsFrom = local.modifiedAt > remote.modifiedAt ? &local : &remote;
    }

    const Table b = base ? tableOf(*base) : Table{};
    const Table l = tableOf(local);
    const Table r = tableOf(remote);

    // Each id once, at its first occurrence: the other side's order, then
    // this side's new snippets.
    std::vector<Uuid> order;
    order.reserve(remote.snippets.size() + local.snippets.size());
    for (const auto& snippet : remote.snippets) {
        // Only the first occurrence of an id is placed, matching tableOf; later duplicates are
        // dropped.
        if (find(r, snippet.id) == &snippet) {
            order.push_back(snippet.id);
        }
    }
    for (const auto& snippet : local.snippets) {
        if (find(l, snippet.id) == &snippet && !r.contains(snippet.id)) {
            order.push_back(snippet.id);
        }
    }

    std::vector<Snippet> kept;
    std::vector<Snippet> losers;
    kept.reserve(order.size());
    for (const auto& id : order) {
        const Snippet* bs = find(b, id);
        const Snippet* ls = find(l, id);
        const Snippet* rs = find(r, id);
        // When both sides have the snippet: equal content keeps local's. If only one side changed
        // it from base, that side's version is kept. If both changed it, the later modifiedAt to
        // the second wins, a tie goes to remote, and the other version goes aside.
        if (ls && rs) {
            if (sameContent(*ls, *rs)) {
                kept.push_back(mergingStats(*ls, *rs));
            } else if (bs && sameContent(*ls, *bs)) {
                kept.push_back(mergingStats(*rs, *ls));
            } else if (bs && sameContent(*rs, *bs)) {
                kept.push_back(mergingStats(*ls, *rs));
            } else {
                const bool localWins = floored(ls->modifiedAt) > floored(rs->modifiedAt);
                const Snippet& winner = localWins ? *ls : *rs;
                const Snippet& loser = localWins ? *rs : *ls;
                kept.push_back(mergingStats(winner, loser));
                losers.push_back(loser);
            }
        } else if (ls) {
            // A snippet on one side only is dropped when it still equals base, since the other
            // side removed it. A new snippet, or one edited since base, is kept.
            if (!(bs && sameContent(*ls, *bs))) {
                kept.push_back(*ls);
            }
        } else if (rs) {
            if (!(bs && sameContent(*rs, *bs))) {
                kept.push_back(*rs);
            }
        }
    }

    Result result;
    // The merged group takes the chosen side's fields, the merged snippets and the later of the
    // two modifiedAt values.
    result.merged = fieldsFrom->withoutSnippets();
    result.merged.snippets = std::move(kept);
    result.merged.modifiedAt = std::max(local.modifiedAt, remote.modifiedAt);
    if (!losers.empty()) {
        // The set-aside group repeats the merged fields but holds only the losing versions.
        SnippetGroup aside = result.merged;
        aside.snippets = std::move(losers);
        result.setAside = std::move(aside);
    }
    return result;
}

} // namespace GroupMerge

} // namespace typlark::sync
