// SPDX-License-Identifier: GPL-3.0-or-later
// The store's record operations: lookups, and changes of one group, one
// snippet or the settings at a time. None writes a file; each marks what
// changed and restarts the debounced save.
#include <algorithm>
#include <limits>

#include "SnippetStore.h"
#include "Unicode.h"

namespace typlark::core {

namespace {

// This packs a group position and a snippet position into the pair of 32-bit values the snippet
// place table stores.
SnippetPlaces::Place placeOf(std::size_t group, std::size_t snippet)
{
    return {static_cast<std::uint32_t>(group), static_cast<std::uint32_t>(snippet)};
}

} // namespace

// This is a constant-time lookup through the id map that reindex and the append, replace and take
// helpers keep in step with m_groups. When ids repeat, it gives the first position.
std::optional<std::size_t> SnippetStore::indexOfGroup(const Uuid& groupID) const
{
    const auto found = m_groupPlaces.find(groupID);
    if (found == m_groupPlaces.end()) {
        return std::nullopt;
    }
    return found->second;
}

// The place table is read together with m_groups. The result is (group position, position within
// that group).
std::optional<std::pair<std::size_t, std::size_t>> SnippetStore::indexOfSnippet(const Uuid& snippetID) const
{
    const auto found = m_snippetPlaces.find(snippetID, m_groups);
    if (!found) {
        return std::nullopt;
    }
    return std::make_pair(std::size_t{found->group}, std::size_t{found->snippet});
}

// Both id maps are rebuilt from scratch in storage order, and m_idsRepeat is recomputed. The
// incremental helpers below check that flag to decide whether a local update is enough. The cost
// grows with the number of groups plus snippets.
void SnippetStore::reindex()
{
    m_groupPlaces.clear();
    m_snippetPlaces.clear();
    m_idsRepeat = false;
    // Counting the snippets first lets the place table reserve its space once.
    std::size_t snippets = 0;
    for (const auto& group : m_groups) {
        snippets += group.snippets.size();
    }
    m_groupPlaces.reserve(m_groups.size());
    m_snippetPlaces.reserve(snippets);
    for (std::size_t g = 0; g < m_groups.size(); ++g) {
        // emplace keeps the first place an id was met at.
        m_idsRepeat |= !m_groupPlaces.emplace(m_groups[g].id, g).second;
        const auto& groupSnippets = m_groups[g].snippets;
        for (std::size_t s = 0; s < groupSnippets.size(); ++s) {
            // A repeated snippet id, in the same group or another, also sets the flag. The first
            // place in storage order wins.
            m_idsRepeat |= !m_snippetPlaces.insert(groupSnippets[s].id, placeOf(g, s), m_groups).second;
        }
    }
}

// This replaces the whole library and rebuilds every index.
void SnippetStore::setGroups(std::vector<SnippetGroup> groups)
{
    m_groups = std::move(groups);
    reindex();
}

// Only the new group is indexed and the others are left untouched. The repeat flag can only turn
// on here, never off.
void SnippetStore::appendGroup(SnippetGroup group)
{
    const std::size_t g = m_groups.size();
    m_groups.push_back(std::move(group));
    // Last in storage order: a place already known for an id comes first.
    const auto& added = m_groups.back();
    m_idsRepeat |= !m_groupPlaces.emplace(added.id, g).second;
    for (std::size_t s = 0; s < added.snippets.size(); ++s) {
        m_idsRepeat |= !m_snippetPlaces.insert(added.snippets[s].id, placeOf(g, s), m_groups).second;
    }
}

// When ids are known to be unique and the group keeps its id, the place table is edited in place.
// Otherwise, or when a new snippet id collides, it falls back to a full reindex. Example: a group
// at 3 holding [a, b] replaced by [b, c] erases a@(3,0) and b@(3,1), then inserts b@(3,0) and
// c@(3,1).
void SnippetStore::replaceGroupAt(std::size_t index, SnippetGroup group)
{
    // at() throws std::out_of_range on a bad index before any state changes.
    SnippetGroup& stored = m_groups.at(index);
    if (m_idsRepeat || stored.id != group.id) {
        stored = std::move(group);
        reindex();
        return;
    }
    // No id occurs twice, so every place of the old snippets is in this group.
    for (std::size_t s = 0; s < stored.snippets.size(); ++s) {
        m_snippetPlaces.erase(stored.snippets[s].id, placeOf(index, s));
    }
    stored = std::move(group);
    for (std::size_t s = 0; s < stored.snippets.size(); ++s) {
        if (!m_snippetPlaces.insert(stored.snippets[s].id, placeOf(index, s), m_groups).second) {
            // It repeats one held elsewhere, maybe earlier: which comes
            // first is for a full pass to say.
            reindex();
            return;
        }
    }
}

// The removed group is returned by value; the caller decides whether it is queued for removal or
// dropped.
SnippetGroup SnippetStore::takeGroupAt(std::size_t index)
{
    SnippetGroup taken = std::move(m_groups.at(index));
    m_groups.erase(m_groups.begin() + static_cast<std::ptrdiff_t>(index));
    // Every later group moves up one place.
    reindex();
    return taken;
}

// Appending shifts no existing place, so only the new id is inserted. If the id already exists,
// the repeat flag is set, and when the existing copy lives in a later group the new place becomes
// the first.
void SnippetStore::appendSnippet(std::size_t groupIndex, Snippet snippet)
{
    auto& snippets = m_groups.at(groupIndex).snippets;
    const auto place = placeOf(groupIndex, snippets.size());
    snippets.push_back(std::move(snippet));
    const auto [found, inserted] = m_snippetPlaces.insert(snippets.back().id, place, m_groups);
    if (!inserted) {
        m_idsRepeat = true;
        if (found.group > groupIndex) {
            // The copy in a later group is no longer the first.
            m_snippetPlaces.moved(snippets.back().id, found, place);
        }
    }
}

// Without repeated ids, each later snippet in the same group moves down one place and other groups
// are untouched. Example: removing index 1 of [a, b, c] erases b@(g,1) and moves c from (g,2) to
// (g,1).
Snippet SnippetStore::takeSnippetAt(std::size_t groupIndex, std::size_t snippetIndex)
{
    auto& snippets = m_groups.at(groupIndex).snippets;
    Snippet taken = std::move(snippets.at(snippetIndex));
    snippets.erase(snippets.begin() + static_cast<std::ptrdiff_t>(snippetIndex));
    if (m_idsRepeat) {
        // Another copy of the id, if any, becomes the first.
        reindex();
        return taken;
    }
    m_snippetPlaces.erase(taken.id, placeOf(groupIndex, snippetIndex));
    for (std::size_t s = snippetIndex; s < snippets.size(); ++s) {
        m_snippetPlaces.moved(snippets[s].id, placeOf(groupIndex, s + 1), placeOf(groupIndex, s));
    }
    return taken;
}

// This gives 0 for an empty library, or when every order is zero or negative.
std::int64_t SnippetStore::highestOrder() const
{
    std::int64_t highest = 0;
    for (const auto& group : m_groups) {
        highest = std::max(highest, group.order);
    }
    return highest;
}

std::int64_t SnippetStore::nextOrder() const
{
    // A hand-edited order may already be the largest value there is.
    const std::int64_t highest = highestOrder();
    // At the largest value it returns that same value, so the new group ties with the last one
    // instead of wrapping.
    return highest == std::numeric_limits<std::int64_t>::max() ? highest : highest + 1;
}

// Pointers returned by the find functions stay valid only until the next change that adds, removes
// or replaces a group or snippet.
const SnippetGroup* SnippetStore::findGroup(const Uuid& groupID) const
{
    const auto index = indexOfGroup(groupID);
    return index ? &m_groups[*index] : nullptr;
}

const SnippetGroup* SnippetStore::findGroupContaining(const Uuid& snippetID) const
{
    const auto index = indexOfSnippet(snippetID);
    return index ? &m_groups[index->first] : nullptr;
}

const Snippet* SnippetStore::findSnippet(const Uuid& snippetID) const
{
    const auto index = indexOfSnippet(snippetID);
    return index ? &m_groups[index->first].snippets[index->second] : nullptr;
}

// The optional variants return copies, which outlive later edits at the cost of copying the whole
// group or snippet.
std::optional<SnippetGroup> SnippetStore::group(const Uuid& groupID) const
{
    if (const auto* found = findGroup(groupID)) {
        return *found;
    }
    return std::nullopt;
}

std::optional<SnippetGroup> SnippetStore::groupContaining(const Uuid& snippetID) const
{
    if (const auto* found = findGroupContaining(snippetID)) {
        return *found;
    }
    return std::nullopt;
}

std::optional<Snippet> SnippetStore::snippet(const Uuid& snippetID) const
{
    if (const auto* found = findSnippet(snippetID)) {
        return *found;
    }
    return std::nullopt;
}

std::vector<Snippet> SnippetStore::allSnippets() const
{
    std::vector<Snippet> all;
    // Reserving through snippetCount walks the groups twice but avoids growing the vector again
    // and again.
    all.reserve(snippetCount());
    for (const auto& group : m_groups) {
        all.insert(all.end(), group.snippets.begin(), group.snippets.end());
    }
    return all;
}

std::size_t SnippetStore::snippetCount() const
{
    std::size_t count = 0;
    for (const auto& group : m_groups) {
        count += group.snippets.size();
    }
    return count;
}

// This is a linear search of the groups removed since the last flush.
bool SnippetStore::isPendingRemoval(const Uuid& groupID) const
{
    return std::any_of(m_removedGroups.begin(), m_removedGroups.end(),
                       [&](const SnippetGroup& group) { return group.id == groupID; });
}

// Taking the group back out of the pending-removal queue keeps a re-added group from going to the
// trash at the next flush. An order of 0 counts as unset and is replaced by nextOrder, except for
// the first group, which keeps 0.
void SnippetStore::add(SnippetGroup group)
{
    std::erase_if(m_removedGroups, [&](const SnippetGroup& queued) { return queued.id == group.id; });
    if (group.order == 0 && !m_groups.empty()) {
        group.order = nextOrder();
    }
    const Uuid id = group.id;
    appendGroup(std::move(group));
    notify(StoreChange::groups);
    markDirty(id);
}

// Groups not already stored are ignored. The stored group is replaced whole, and modifiedAt is
// stamped now whatever the caller passed.
void SnippetStore::update(SnippetGroup group)
{
    const auto index = indexOfGroup(group.id);
    if (!index) {
        return;
    }
    group.modifiedAt = now();
    const Uuid id = group.id;
    replaceGroupAt(*index, std::move(group));
    notify(StoreChange::groups);
    markDirty(id);
}

// Unlike update, this keeps the incoming modifiedAt and appends the group when it is not present.
void SnippetStore::replaceFromSync(SnippetGroup group)
{
    const Uuid id = group.id;
    // A group removed here and brought back by sync must not go to the trash
    // at the next flush.
    std::erase_if(m_removedGroups, [&](const SnippetGroup& queued) { return queued.id == id; });
    if (const auto index = indexOfGroup(id)) {
        replaceGroupAt(*index, std::move(group));
    } else {
        appendGroup(std::move(group));
    }
    notify(StoreChange::groups);
    markDirty(id);
}

// This writes at a known index with no lookup and no modifiedAt stamp. If the group at that index
// has another id, it is overwritten and the index is rebuilt.
void SnippetStore::setGroup(SnippetGroup group, std::size_t index)
{
    const Uuid id = group.id;
    replaceGroupAt(index, std::move(group));
    notify(StoreChange::groups);
    markDirty(id);
}

void SnippetStore::rename(const Uuid& groupID, std::string name)
{
    const auto index = indexOfGroup(groupID);
    if (!index) {
        return;
    }
    SnippetGroup group = m_groups[*index];
    group.name = std::move(name);
    update(std::move(group));
}

// The group waits in m_removedGroups until the save runs. It is dropped from the dirty set so the
// save does not rewrite its file, and scheduleSave is called directly because there is no group
// left to mark dirty.
void SnippetStore::removeGroup(const Uuid& groupID)
{
    const auto index = indexOfGroup(groupID);
    if (!index) {
        return;
    }
    m_removedGroups.push_back(takeGroupAt(*index));
    m_dirtyGroups.erase(groupID);
    notify(StoreChange::groups);
    scheduleSave();
}

// A group is dropped only when no regular file exists at its path. symlink_status does not follow
// links, so a symlink or a status error counts as no file. Unlike removeGroup, nothing is queued
// and no save is scheduled. The result says whether the group was dropped.
bool SnippetStore::discardUnsaved(const Uuid& groupID)
{
    const auto index = indexOfGroup(groupID);
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(m_layout.groupFile(groupID), ec);
    if (!index || std::filesystem::is_regular_file(status)) {
        return false;
    }
    (void)takeGroupAt(*index);
    m_dirtyGroups.erase(groupID);
    notify(StoreChange::groups);
    return true;
}

// Nothing happens when the group is unknown. The group's modifiedAt is stamped, but the snippet's
// own dates are kept as given.
void SnippetStore::add(Snippet snippet, const Uuid& groupID)
{
    const auto index = indexOfGroup(groupID);
    if (!index) {
        return;
    }
    appendSnippet(*index, std::move(snippet));
    m_groups[*index].modifiedAt = now();
    notify(StoreChange::groups);
    markDirty(groupID);
}

// The four texts are compared canonically, so a change of normalization form alone counts as no
// change. Only a real text change stamps the snippet's modifiedAt and records the previous
// version; other changes keep the modifiedAt the snippet carries. The parameter now hides the
// member function of that name.
void SnippetStore::update(Snippet snippet, Date now)
{
    const auto index = indexOfSnippet(snippet.id);
    if (!index) {
        return;
    }
    SnippetGroup& group = m_groups[index->first];
    const Snippet& stored = group.snippets[index->second];
    const bool textChanged = !unicode::canonicallyEqual(stored.content, snippet.content)
        || !unicode::canonicallyEqual(stored.label, snippet.label)
        || !unicode::canonicallyEqual(stored.abbreviation, snippet.abbreviation)
        || !unicode::canonicallyEqual(stored.notes().get(), snippet.notes().get());
    if (textChanged) {
        snippet.modifiedAt = now;
        // A failed version record does not stop the edit. The error is kept in m_lastSaveError and
        // a state change is published.
        if (auto recorded = m_versions.record(stored, now); !recorded) {
            m_lastSaveError = recorded.error();
            notify(StoreChange::state);
        }
    }
    // stored refers to this slot, so it must not be read after this assignment.
    group.snippets[index->second] = std::move(snippet);
    group.modifiedAt = now;
    notify(StoreChange::groups);
    markDirty(group.id);
}

void SnippetStore::removeSnippet(const Uuid& snippetID)
{
    const auto index = indexOfSnippet(snippetID);
    if (!index) {
        return;
    }
    const Snippet removed = takeSnippetAt(index->first, index->second);
    SnippetGroup& group = m_groups[index->first];
    const Date at = now();
    // Its last text must survive even when an edit was just recorded: a
    // removal is never folded into the coalescing window. A failure to
    // record does not stop the removal.
    (void)m_versions.recordRemoved(removed, at);
    group.modifiedAt = at;
    notify(StoreChange::groups);
    markDirty(group.id);
}

// A move is a remove followed by an add. The removal is recorded as a version, the snippet lands
// at the end of the target, and a move within one group just sends it to the end.
void SnippetStore::moveSnippet(const Uuid& snippetID, const Uuid& groupID)
{
    auto moving = snippet(snippetID);
    if (!moving || !indexOfGroup(groupID)) {
        return;
    }
    removeSnippet(snippetID);
    add(std::move(*moving), groupID);
}

// Usage is updated in place, with no modifiedAt stamped and no version recorded.
void SnippetStore::recordExpansion(const Uuid& snippetID, Date at)
{
    const auto index = indexOfSnippet(snippetID);
    if (!index) {
        return;
    }
    SnippetGroup& group = m_groups[index->first];
    Snippet& stored = group.snippets[index->second];
    stored.rare().expansionCount += 1;
    stored.rare().lastExpandedAt = at;
    // Listeners hear of it; the edit generation stays.
    changed.publish(StoreChange::groups);
    markDirty(group.id);
}

// An equal value is ignored, so a no-op edit schedules no save.
void SnippetStore::setSettings(Settings settings)
{
    if (settings == m_settings) {
        return;
    }
    m_settings = std::move(settings);
    m_settingsDirty = true;
    notify(StoreChange::settings);
    scheduleSave();
}

void SnippetStore::editSettings(const std::function<void(Settings&)>& edit)
{
    Settings changed = m_settings;
    edit(changed);
    setSettings(std::move(changed));
}

// When the settings file could not be read, the edit takes effect in memory and listeners hear of
// it. The settings are not marked dirty and no save is scheduled, so that file is not overwritten.
void SnippetStore::editSettingsAutomatically(const std::function<void(Settings&)>& edit)
{
    if (!m_settingsUnreadable) {
        editSettings(edit);
        return;
    }
    Settings changed = m_settings;
    edit(changed);
    if (changed == m_settings) {
        return;
    }
    m_settings = std::move(changed);
    notify(StoreChange::settings);
}

void SnippetStore::setSort(SortSpec order, SortColumn column)
{
    // This goes through editSettings, so setting the current order again does nothing.
    editSettings([&](Settings& settings) { settings.sort[column] = order; });
}

} // namespace typlark::core
