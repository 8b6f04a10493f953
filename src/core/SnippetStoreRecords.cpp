// SPDX-License-Identifier: GPL-3.0-or-later
// The store's record operations: lookups, and changes of one group, one
// snippet or the settings at a time. None writes a file; each marks what
// changed and restarts the debounced save.
#include <algorithm>
#include <limits>

#include "SnippetStore.h"
#include "Unicode.h"

namespace typlark::core {

std::optional<std::size_t> SnippetStore::indexOfGroup(const Uuid& groupID) const
{
    for (std::size_t i = 0; i < m_groups.size(); ++i) {
        if (m_groups[i].id == groupID) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::pair<std::size_t, std::size_t>> SnippetStore::indexOfSnippet(const Uuid& snippetID) const
{
    for (std::size_t g = 0; g < m_groups.size(); ++g) {
        const auto& snippets = m_groups[g].snippets;
        for (std::size_t s = 0; s < snippets.size(); ++s) {
            if (snippets[s].id == snippetID) {
                return std::make_pair(g, s);
            }
        }
    }
    return std::nullopt;
}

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
    return highest == std::numeric_limits<std::int64_t>::max() ? highest : highest + 1;
}

std::optional<SnippetGroup> SnippetStore::group(const Uuid& groupID) const
{
    if (const auto index = indexOfGroup(groupID)) {
        return m_groups[*index];
    }
    return std::nullopt;
}

std::optional<SnippetGroup> SnippetStore::groupContaining(const Uuid& snippetID) const
{
    if (const auto index = indexOfSnippet(snippetID)) {
        return m_groups[index->first];
    }
    return std::nullopt;
}

std::optional<Snippet> SnippetStore::snippet(const Uuid& snippetID) const
{
    if (const auto index = indexOfSnippet(snippetID)) {
        return m_groups[index->first].snippets[index->second];
    }
    return std::nullopt;
}

std::vector<Snippet> SnippetStore::allSnippets() const
{
    std::vector<Snippet> all;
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

bool SnippetStore::isPendingRemoval(const Uuid& groupID) const
{
    return std::any_of(m_removedGroups.begin(), m_removedGroups.end(),
                       [&](const SnippetGroup& group) { return group.id == groupID; });
}

void SnippetStore::add(SnippetGroup group)
{
    std::erase_if(m_removedGroups, [&](const SnippetGroup& queued) { return queued.id == group.id; });
    if (group.order == 0 && !m_groups.empty()) {
        group.order = nextOrder();
    }
    const Uuid id = group.id;
    m_groups.push_back(std::move(group));
    notify(StoreChange::groups);
    markDirty(id);
}

void SnippetStore::update(SnippetGroup group)
{
    const auto index = indexOfGroup(group.id);
    if (!index) {
        return;
    }
    group.modifiedAt = now();
    const Uuid id = group.id;
    m_groups[*index] = std::move(group);
    notify(StoreChange::groups);
    markDirty(id);
}

void SnippetStore::replaceFromSync(SnippetGroup group)
{
    const Uuid id = group.id;
    // A group removed here and brought back by sync must not go to the trash
    // at the next flush.
    std::erase_if(m_removedGroups, [&](const SnippetGroup& queued) { return queued.id == id; });
    if (const auto index = indexOfGroup(id)) {
        m_groups[*index] = std::move(group);
    } else {
        m_groups.push_back(std::move(group));
    }
    notify(StoreChange::groups);
    markDirty(id);
}

void SnippetStore::setGroup(SnippetGroup group, std::size_t index)
{
    const Uuid id = group.id;
    m_groups.at(index) = std::move(group);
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

void SnippetStore::removeGroup(const Uuid& groupID)
{
    const auto index = indexOfGroup(groupID);
    if (!index) {
        return;
    }
    m_removedGroups.push_back(std::move(m_groups[*index]));
    m_groups.erase(m_groups.begin() + static_cast<std::ptrdiff_t>(*index));
    m_dirtyGroups.erase(groupID);
    notify(StoreChange::groups);
    scheduleSave();
}

bool SnippetStore::discardUnsaved(const Uuid& groupID)
{
    const auto index = indexOfGroup(groupID);
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(m_layout.groupFile(groupID), ec);
    if (!index || std::filesystem::is_regular_file(status)) {
        return false;
    }
    m_groups.erase(m_groups.begin() + static_cast<std::ptrdiff_t>(*index));
    m_dirtyGroups.erase(groupID);
    notify(StoreChange::groups);
    return true;
}

void SnippetStore::add(Snippet snippet, const Uuid& groupID)
{
    const auto index = indexOfGroup(groupID);
    if (!index) {
        return;
    }
    SnippetGroup& group = m_groups[*index];
    group.snippets.push_back(std::move(snippet));
    group.modifiedAt = now();
    notify(StoreChange::groups);
    markDirty(groupID);
}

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
        || !unicode::canonicallyEqual(stored.notes, snippet.notes);
    if (textChanged) {
        snippet.modifiedAt = now;
        if (auto recorded = m_versions.record(stored, now); !recorded) {
            m_lastSaveError = recorded.error();
            notify(StoreChange::state);
        }
    }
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
    SnippetGroup& group = m_groups[index->first];
    const Snippet removed = std::move(group.snippets[index->second]);
    group.snippets.erase(group.snippets.begin() + static_cast<std::ptrdiff_t>(index->second));
    const Date at = now();
    // Its last text must survive even when an edit was just recorded: a
    // removal is never folded into the coalescing window. A failure to
    // record does not stop the removal.
    (void)m_versions.recordRemoved(removed, at);
    group.modifiedAt = at;
    notify(StoreChange::groups);
    markDirty(group.id);
}

void SnippetStore::moveSnippet(const Uuid& snippetID, const Uuid& groupID)
{
    auto moving = snippet(snippetID);
    if (!moving || !indexOfGroup(groupID)) {
        return;
    }
    removeSnippet(snippetID);
    add(std::move(*moving), groupID);
}

void SnippetStore::recordExpansion(const Uuid& snippetID, Date at)
{
    const auto index = indexOfSnippet(snippetID);
    if (!index) {
        return;
    }
    SnippetGroup& group = m_groups[index->first];
    Snippet& stored = group.snippets[index->second];
    stored.expansionCount += 1;
    stored.lastExpandedAt = at;
    // Listeners hear of it; the edit generation stays.
    changed.publish(StoreChange::groups);
    markDirty(group.id);
}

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
    editSettings([&](Settings& settings) { settings.sort[column] = order; });
}

} // namespace typlark::core
