// SPDX-License-Identifier: GPL-3.0-or-later
// The editing operations the windows call by name, built on the record
// operations, and the two repairs run at start.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "Sha256.h"
#include "SnippetStore.h"
#include "Unicode.h"

namespace typlark::core {

namespace {

// Case-insensitive equality as the editor's tag fields mean it: case folded,
// canonically equivalent forms equal.
bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    // Both sides are normalized to NFC before folding, so "é" stored as one code point and "e"
    // followed by a combining acute compare equal. Each call normalizes again, so every pair that
    // is compared pays that cost.
    return unicode::caseFolded(unicode::nfc(a)) == unicode::caseFolded(unicode::nfc(b));
}

// Only ASCII space and tab are stripped from either end. Newlines and other whitespace stay. An
// all-blank input comes back empty, which addTag treats as no tag at all.
std::string_view trimSpacesAndTabs(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// The first n characters (grapheme clusters) of the text.
std::size_t bytesOfCharacters(std::string_view text, std::size_t n)
{
    // This returns a byte count, not text: the summed byte lengths of the first n grapheme
    // clusters, stopping early when the text has fewer. Example: for ";x" and n = 1 it is 1; for
    // ";" plus a combining accent plus "x" it is 3, because the accent's two bytes belong to the
    // first cluster.
    std::size_t bytes = 0;
    const auto characters = unicode::graphemes(text);
    for (std::size_t i = 0; i < n && i < characters.size(); ++i) {
        bytes += characters[i].size();
    }
    return bytes;
}

// The copy keeps every field of the source, tags and notes included, but takes a fresh random id
// so it never collides in the id index. It also takes the given dates and has its usage reset to
// zero with no last-expansion date.
Snippet copyOf(const Snippet& source, Date createdAt, Date modifiedAt)
{
    Snippet copy = source;
    copy.id = Uuid::random();
    copy.createdAt = createdAt;
    copy.modifiedAt = modifiedAt;
    copy.setUsage(0, std::nullopt);
    return copy;
}

} // namespace

// This runs once per library: the settings flag makes later calls return 0. It returns how many
// abbreviations lost their leading global prefix. Groups with their own prefix become custom.
// Groups without one switch to global, and each of their non-regex snippets is marked global only
// if its abbreviation began with the prefix, which is then stripped.
int SnippetStore::migrateToGlobalPrefix()
{
    if (m_settings.libraryPrefixMigrated) {
        return 0;
    }
    // An unreadable settings file may hold the flag; running the move twice
    // would strip prefixes, and setting the flag would replace that file.
    if (m_settingsUnreadable) {
        return 0;
    }
    int count = 0;
    const std::string prefix = m_settings.globalPrefix;
    // An empty global prefix leaves every group as stored but still sets the flag below, so the
    // migration is not tried again.
    if (!prefix.empty()) {
        const auto prefixLength = unicode::graphemeCount(prefix);
        // The loop walks a copy because setGroup replaces entries of m_groups and may rebuild the
        // index while it runs. Each group is looked up again by id before it is written back.
        const std::vector<SnippetGroup> snapshot = m_groups;
        for (SnippetGroup group : snapshot) {
            if (!group.prefix.empty()) {
                group.prefixMode = PrefixMode::custom;
            } else {
                group.prefixMode = PrefixMode::global;
                // An empty group is not written back, so its stored mode stays as it was and it is
                // not marked dirty.
                if (group.snippets.empty()) {
                    continue;
                }
                for (Snippet& snippet : group.snippets) {
                    if (snippet.isRegex) {
                        snippet.prefixMode = PrefixMode::none;
                    } else if (snippet.abbreviation.starts_with(prefix)
                               && bytesOfCharacters(snippet.abbreviation, prefixLength) == prefix.size()) {
                        // A prefix test on whole characters: ";" does not
                        // begin ";\u0301x" (the accent joins it).
                        snippet.abbreviation.erase(0, prefix.size());
                        snippet.prefixMode = PrefixMode::global;
                        ++count;
                    } else {
                        snippet.prefixMode = PrefixMode::none;
                    }
                }
            }
            // The index is looked up by id rather than taken from the snapshot position, so a
            // group whose id is no longer present is simply not written.
            if (const auto index = indexOfGroup(group.id)) {
                setGroup(std::move(group), *index);
            }
        }
    }
    // editSettings goes through setSettings, which marks settings dirty and schedules a save. The
    // earlier return on unreadable settings keeps this from replacing a file that could not be
    // read.
    editSettings([](Settings& settings) { settings.libraryPrefixMigrated = true; });
    return count;
}

// This sorts by the stored order number, then by lowercased name, and returns positions into
// m_groups rather than copies. Example: orders {2 "beta", 1 "Zeta", 1 "alpha"} yield the positions
// of "alpha", "Zeta", "beta". The stable sort keeps storage order where both keys tie.
std::vector<std::size_t> SnippetStore::orderedGroupIndices() const
{
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(m_groups.size());
    for (std::size_t i = 0; i < m_groups.size(); ++i) {
        // Lowercased names are computed once per group instead of in every comparison.
        keys.emplace_back(unicode::lowercased(m_groups[i].name), i);
    }
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        const auto orderA = m_groups[a.second].order;
        const auto orderB = m_groups[b.second].order;
        if (orderA != orderB) {
            return orderA < orderB;
        }
        return a.first < b.first;
    });
    std::vector<std::size_t> indices;
    indices.reserve(keys.size());
    for (const auto& entry : keys) {
        indices.push_back(entry.second);
    }
    return indices;
}

std::vector<SnippetGroup> SnippetStore::orderedGroups() const
{
    std::vector<SnippetGroup> ordered;
    ordered.reserve(m_groups.size());
    for (const auto index : orderedGroupIndices()) {
        ordered.push_back(m_groups[index]);
    }
    return ordered;
}

// This collects each tag once across the library, keeping the spelling met first in storage order.
// Duplicates are judged by lowercasing only, unlike sameIgnoringCase, which also folds and
// normalizes. The result is sorted with the localized standard comparison.
std::vector<std::string> SnippetStore::allTags() const
{
    std::vector<std::string> tags;
    std::unordered_set<std::string> seen;
    for (const auto& group : m_groups) {
        for (const auto& snippet : group.snippets) {
            for (const auto& tag : snippet.tags()) {
                // The insert reports true only for the first tag met with this lowercase form.
                if (seen.insert(unicode::lowercased(tag)).second) {
                    tags.push_back(tag);
                }
            }
        }
    }
    std::stable_sort(tags.begin(), tags.end(), [](const std::string& a, const std::string& b) {
        return unicode::localizedStandardCompare(a, b) < 0;
    });
    return tags;
}

// The new group has no prefix of its own, uses the global prefix, is plain text only, and takes
// its timing and case mode from the settings defaults. add() then stores it, notifies listeners
// and marks it dirty. The caller gets a copy of what was stored.
SnippetGroup SnippetStore::newGroup(std::string name)
{
    const Date at = now();
    SnippetGroup group;
    group.id = Uuid::random();
    group.name = std::move(name);
    group.prefix = "";
    group.prefixMode = PrefixMode::global;
    // The first group gets order 1 and later ones one past the highest order, so a new group sorts
    // last in orderedGroupIndices.
    group.order = m_groups.empty() ? 1 : nextOrder();
    group.timing = m_settings.defaultTiming;
    group.caseMode = m_settings.defaultCaseMode;
    group.plainTextOnly = true;
    group.createdAt = at;
    group.modifiedAt = at;
    add(group);
    return group;
}

// This returns nullopt without adding anything when the group id is unknown. Otherwise only the
// id, label and dates are set; every other field keeps Snippet's defaults.
std::optional<Snippet> SnippetStore::newSnippet(const Uuid& groupID, std::string label)
{
    if (!indexOfGroup(groupID)) {
        return std::nullopt;
    }
    const Date at = now();
    Snippet snippet;
    snippet.id = Uuid::random();
    snippet.label = std::move(label);
    snippet.createdAt = at;
    snippet.modifiedAt = at;
    add(snippet, groupID);
    return snippet;
}

// The copy is appended to the end of the same group as its source.
std::optional<Snippet> SnippetStore::duplicate(const Uuid& snippetID)
{
    const auto index = indexOfSnippet(snippetID);
    if (!index) {
        return std::nullopt;
    }
    const Uuid groupID = m_groups[index->first].id;
    const Snippet& source = m_groups[index->first].snippets[index->second];
    const Date createdAt = now();
    Snippet copy = copyOf(source, createdAt, now());
    // Example: the label "Email" becomes "Email copy", and an empty label becomes "Copy".
    copy.label = source.label.empty() ? "Copy" : source.label + " copy";
    copy.abbreviation.clear(); // a copy has no trigger until it is given one
    // source is a reference into m_groups, so it must not be used after add(), which appends to
    // the same snippet vector and can move its elements.
    add(copy, groupID);
    return copy;
}

// Each id is moved on its own, in the order given. moveSnippet skips unknown ids, and each move
// marks both its source and target group dirty.
void SnippetStore::moveSnippets(const std::vector<Uuid>& snippetIDs, const Uuid& groupID)
{
    for (const auto& id : snippetIDs) {
        moveSnippet(id, groupID);
    }
}

void SnippetStore::removeSnippets(const std::vector<Uuid>& snippetIDs)
{
    for (const auto& id : snippetIDs) {
        removeSnippet(id);
    }
}

// The tag is trimmed once, then appended with the caller's spelling to each listed snippet that
// lacks it under case-insensitive, canonical equality. Snippets that already carry it are left
// untouched.
void SnippetStore::addTag(std::string_view tag, const std::vector<Uuid>& snippetIDs)
{
    const std::string trimmed(trimSpacesAndTabs(tag));
    if (trimmed.empty()) {
        return;
    }
    for (const auto& id : snippetIDs) {
        auto found = snippet(id);
        if (!found) {
            continue;
        }
        const bool has = std::any_of(found->tags().begin(), found->tags().end(),
                                     [&](const std::string& existing) { return sameIgnoringCase(existing, trimmed); });
        if (has) {
            continue;
        }
        found->rare().tags.push_back(trimmed);
        // Tags are not part of update's text comparison, so adding one records no version and
        // keeps the snippet's modifiedAt; only the group's date is stamped.
        update(std::move(*found), now());
    }
}

// Unlike addTag, the tag is matched untrimmed, and every tag equal to it ignoring case is removed.
// A snippet is rewritten only when something was removed.
void SnippetStore::removeTag(std::string_view tag, const std::vector<Uuid>& snippetIDs)
{
    for (const auto& id : snippetIDs) {
        auto found = snippet(id);
        if (!found) {
            continue;
        }
        auto tags = found->tags().get();
        const auto removed = std::erase_if(
            tags, [&](const std::string& existing) { return sameIgnoringCase(existing, tag); });
        if (removed > 0) {
            found->rare().tags = std::move(tags);
            update(std::move(*found), now());
        }
    }
}

// Listed groups get orders 1, 2, 3 … in list order, and an unknown id still uses up its number.
// Example: [B, A] sets B to 1 and A to 2. Groups already at their wanted order are not rewritten.
// Groups left out of the list keep their old order and may tie with a listed one.
void SnippetStore::reorderGroups(const std::vector<Uuid>& groupIDs)
{
    for (std::size_t i = 0; i < groupIDs.size(); ++i) {
        const auto index = indexOfGroup(groupIDs[i]);
        const auto wanted = static_cast<std::int64_t>(i + 1);
        if (index && m_groups[*index].order != wanted) {
            SnippetGroup group = m_groups[*index];
            group.order = wanted;
            update(std::move(group));
        }
    }
}

// This returns a copy of the first group in storage order that carries this pack id.
std::optional<SnippetGroup> SnippetStore::installedPack(std::string_view packID) const
{
    for (const auto& group : m_groups) {
        if (group.packID && *group.packID == packID) {
            return group;
        }
    }
    return std::nullopt;
}

// Installing a pack that is already present returns the existing group and adds nothing.
SnippetGroup SnippetStore::install(const BuiltInPacks::Pack& pack)
{
    if (auto existing = installedPack(pack.id)) {
        return *existing;
    }
    const std::int64_t order = m_groups.empty() ? 1 : nextOrder();
    SnippetGroup group = BuiltInPacks::group(pack, order, now());
    add(group);
    return group;
}

// Only the first group carrying the pack id is removed. Like any removeGroup, it waits in the
// pending-removal list until the next save.
void SnippetStore::removePack(std::string_view packID)
{
    if (auto installed = installedPack(packID)) {
        removeGroup(installed->id);
    }
}

// Every snippet of the installed pack is copied into the target group with a fresh id and zero
// usage. It returns the number copied, or 0 when the pack is not installed or the group is
// unknown.
int SnippetStore::copyOut(std::string_view packID, const Uuid& groupID)
{
    const auto installed = installedPack(packID);
    if (!installed || !indexOfGroup(groupID)) {
        return 0;
    }
    // installed is a copy taken before the loop, so adding into the pack's own group does not
    // change what is being iterated.
    for (const auto& source : installed->snippets) {
        const Date createdAt = now();
        add(copyOf(source, createdAt, now()), groupID);
    }
    return static_cast<int>(installed->snippets.size());
}

// A snippet's content is replaced by the current sample's text only when its abbreviation matches
// a sample and the SHA-256 of its content is among the retired digests for that abbreviation. Text
// the user has changed is therefore left alone. It returns the number of snippets changed.
int SnippetStore::refreshRetiredSamples(const std::vector<SnippetGroup>& current, const RetiredHashes& retired)
{
    if (retired.empty()) {
        return 0;
    }
    std::unordered_map<std::string, std::string> currentContent;
    for (const auto& group : current) {
        for (const auto& snippet : group.snippets) {
            currentContent.emplace(snippet.abbreviation, snippet.content); // the first one stays
        }
    }
    const auto replacementFor = [&](const Snippet& snippet) -> const std::string* {
        const auto digests = retired.find(snippet.abbreviation);
        if (digests == retired.end()) {
            return nullptr;
        }
        const auto replacement = currentContent.find(snippet.abbreviation);
        if (replacement == currentContent.end() || !digests->second.contains(sha256(snippet.content))) {
            return nullptr;
        }
        return &replacement->second;
    };
    // Only a group with a retired text is copied: this runs at every start,
    // and a copy of a large library would double its memory for the moment.
    int count = 0;
    for (std::size_t i = 0; i < m_groups.size(); ++i) {
        const auto& snippets = m_groups[i].snippets;
        // This pre-scan hashes each candidate, and the rewrite loop hashes it again. The extra
        // hashing is the price of not copying groups that need no change.
        if (std::none_of(snippets.begin(), snippets.end(), [&](const Snippet& s) { return replacementFor(s); })) {
            continue;
        }
        SnippetGroup group = m_groups[i];
        for (Snippet& snippet : group.snippets) {
            if (const auto* replacement = replacementFor(snippet)) {
                snippet.content = *replacement;
                ++count;
            }
        }
        // setGroup marks the group dirty and notifies listeners, so the refreshed text is written
        // with the next save.
        setGroup(std::move(group), i);
    }
    return count;
}

// The hex digest is taken over the raw bytes with no normalization, so a retired digest matches
// only the exact stored bytes.
std::string SnippetStore::sha256(std::string_view text)
{
    return sha256Hex(text);
}

} // namespace typlark::core
