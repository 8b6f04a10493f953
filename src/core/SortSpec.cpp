// SPDX-License-Identifier: GPL-3.0-or-later
#include "SortSpec.h"

#include <algorithm>
#include <compare>
#include <numeric>
#include <string>
#include <variant>

#include "JSONRead.h"
#include "SnippetGroup.h"
#include "Unicode.h"

namespace typlark::core {

// These raw values are the strings toJson writes under "key", so renaming one changes what saved
// settings hold.
std::string_view toRaw(SortKey key)
{
    switch (key) {
    case SortKey::name:
        return "name";
    case SortKey::abbreviation:
        return "abbreviation";
    case SortKey::created:
        return "created";
    case SortKey::modified:
        return "modified";
    case SortKey::used:
        return "used";
    case SortKey::lastUsed:
        return "lastUsed";
    }
    // This is reached only for a value outside the enum, and yields an empty view.
    return {};
}

std::string_view word(SortKey key)
{
    switch (key) {
    case SortKey::name:
        return "Name";
    case SortKey::abbreviation:
        return "Abbreviation";
    case SortKey::created:
        return "Created";
    case SortKey::modified:
        return "Modified";
    case SortKey::used:
        return "Most Used";
    case SortKey::lastUsed:
        return "Last Used";
    }
    return {};
}

bool isDate(SortKey key)
{
    return key == SortKey::created || key == SortKey::modified || key == SortKey::lastUsed;
}

bool defaultAscending(SortKey key)
{
    return key == SortKey::name || key == SortKey::abbreviation;
}

std::string_view directionWord(SortKey key, bool ascending)
{
    switch (key) {
    case SortKey::name:
    case SortKey::abbreviation:
        return ascending ? "A to Z" : "Z to A";
    case SortKey::created:
    case SortKey::modified:
        return ascending ? "Oldest First" : "Newest First";
    case SortKey::used:
        return ascending ? "Least Used First" : "Most Used First";
    case SortKey::lastUsed:
        return ascending ? "Longest Ago First" : "Just Used First";
    }
    return {};
}

std::string_view toRaw(SortColumn column)
{
    switch (column) {
    case SortColumn::groups:
        return "groups";
    case SortColumn::snippets:
        return "snippets";
    }
    return {};
}

namespace {

// The value a record is sorted by: text (as its collation key), a date or a
// count.
using KeyValue = std::variant<std::string, Date, std::int64_t>;

// Both values must hold the same alternative; keyOf returns one alternative per key, so this holds
// within a single sort. Text compares byte-wise over collation keys.
std::weak_ordering compare(const KeyValue& a, const KeyValue& b)
{
    if (const auto* text = std::get_if<std::string>(&a)) {
        return text->compare(std::get<std::string>(b)) <=> 0;
    }
    if (const auto* date = std::get_if<Date>(&a)) {
        return *date <=> std::get<Date>(b);
    }
    return std::get<std::int64_t>(a) <=> std::get<std::int64_t>(b);
}

// Text keys become collation keys once, here. A missing lastExpandedAt maps to distantPast, so
// never-used snippets sort as the oldest.
KeyValue keyOf(const Snippet& s, SortKey key)
{
    switch (key) {
    case SortKey::name:
        return unicode::localizedStandardKey(s.label);
    case SortKey::abbreviation:
        return unicode::localizedStandardKey(s.abbreviation);
    case SortKey::created:
        return s.createdAt;
    case SortKey::modified:
        return s.modifiedAt;
    case SortKey::used:
        return s.expansionCount();
    case SortKey::lastUsed:
        return s.lastExpandedAt().value_or(distantPast());
    }
    return unicode::localizedStandardKey(s.label);
}

// For a group, abbreviation sorts by its own prefix. used sums its snippets' counts, and lastUsed
// takes the latest expansion among them. An empty or never-used group gets 0 or distantPast.
KeyValue keyOf(const SnippetGroup& g, SortKey key)
{
    switch (key) {
    case SortKey::name:
        return unicode::localizedStandardKey(g.name);
    case SortKey::abbreviation:
        return unicode::localizedStandardKey(g.prefix);
    case SortKey::created:
        return g.createdAt;
    case SortKey::modified:
        return g.modifiedAt;
    case SortKey::used: {
        std::int64_t total = 0;
        for (const auto& s : g.snippets) {
            // Saturate rather than overflow on absurd hand-edited counts.
            if (__builtin_add_overflow(total, s.expansionCount(), &total)) {
                // The sign of the addend picks the bound: overflow past the top can only come from
                // a positive count.
                total = s.expansionCount() > 0 ? INT64_MAX : INT64_MIN;
            }
        }
        return total;
    }
    case SortKey::lastUsed: {
        Date latest = distantPast();
        for (const auto& s : g.snippets) {
            if (s.lastExpandedAt() && *s.lastExpandedAt() > latest) {
                latest = *s.lastExpandedAt();
            }
        }
        return latest;
    }
    }
    return unicode::localizedStandardKey(g.name);
}

const std::string& tieBreakOf(const Snippet& s)
{
    return s.label;
}

const std::string& tieBreakOf(const SnippetGroup& g)
{
    return g.name;
}

// This returns a permutation of positions, not the items. The direction flips only the key
// comparison; ties always fall to the ascending collated label or name, then to input order.
// Example: descending by used with counts [3, 5, 3] and labels [b, x, a] gives [1, 2, 0].
template <typename T> std::vector<std::size_t> orderOf(const std::vector<const T*>& items, const SortSpec& by)
{
    // Keys are computed once: a group's sums and a text's collation would
    // otherwise be redone in every comparison.
    std::vector<KeyValue> keys;
    keys.reserve(items.size());
    for (const T* item : items) {
        keys.push_back(keyOf(*item, by.key));
    }
    // By name the key is already the tie-break.
    std::vector<std::string> tieBreaks;
    if (by.key != SortKey::name) {
        tieBreaks.reserve(items.size());
        for (const T* item : items) {
            tieBreaks.push_back(unicode::localizedStandardKey(tieBreakOf(*item)));
        }
    }
    std::vector<std::size_t> order(items.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto byKey = compare(keys[a], keys[b]);
        if (byKey != 0) {
            return by.ascending ? byKey < 0 : byKey > 0;
        }
        return !tieBreaks.empty() && tieBreaks[a] < tieBreaks[b];
    });
    return order;
}

template <typename T> std::vector<T> sortedBy(std::vector<T> items, const SortSpec& by)
{
    std::vector<const T*> pointers;
    pointers.reserve(items.size());
    for (const auto& item : items) {
        pointers.push_back(&item);
    }
    // The order is computed over pointers before any item is moved, so no key is taken from a
    // moved-from value.
    const auto order = orderOf(pointers, by);
    std::vector<T> out;
    out.reserve(items.size());
    for (const std::size_t i : order) {
        out.push_back(std::move(items[i]));
    }
    return out;
}

} // namespace

std::vector<Snippet> SortSpec::sorted(std::vector<Snippet> snippets) const
{
    return sortedBy(std::move(snippets), *this);
}

std::vector<SnippetGroup> SortSpec::sorted(std::vector<SnippetGroup> groups) const
{
    return sortedBy(std::move(groups), *this);
}

std::vector<std::size_t> SortSpec::order(const std::vector<const Snippet*>& snippets) const
{
    return orderOf(snippets, *this);
}

std::vector<std::size_t> SortSpec::order(const std::vector<const SnippetGroup*>& groups) const
{
    return orderOf(groups, *this);
}

nlohmann::json SortSpec::toJson() const
{
    // These are the same two fields fromJson reads back.
    return nlohmann::json{{"key", toRaw(key)}, {"ascending", ascending}};
}

Result<SortSpec, DecodeError> SortSpec::fromJson(const nlohmann::json& value)
{
    using namespace jsonread;
    // Both "key" and "ascending" are read with required, so neither may be left out of the object.
    return decoding<SortSpec>([&] {
        const Json& obj = object(value);
        SortSpec order;
        order.key = required(obj, "key", enumeration<SortKey>);
        order.ascending = required(obj, "ascending", boolean);
        return order;
    });
}

} // namespace typlark::core
