// SPDX-License-Identifier: GPL-3.0-or-later
// The editor model's state, selection rules, draft and derived lists.
#include "core/SnippetStore.h"

#include "app/editor/EditorModel.h"

#include <QUndoStack>

#include <algorithm>
#include <unordered_set>

#include "app/editor/DraftFields.h"
#include "app/editor/EditorModelBatch.h"

namespace typlark::app {

EditorModel::EditorModel(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_store(dependencies.store)
    , m_recorder(dependencies.recorder)
    , m_scheduler(dependencies.scheduler)
    , m_clock(dependencies.clock)
    , m_expansion(dependencies.expansion)
    , m_undo(std::make_unique<QUndoStack>())
{
    // Every store change reaches the model through storeChanged for as long as this subscription
    // lives.
    m_storeSubscription = m_store.changed.subscribe([this](core::StoreChange change) { storeChanged(change); });
}

EditorModel::~EditorModel()
{
    // Dropping the subscription first keeps store changes from calling into the model while the
    // rest of it is torn down.
    m_storeSubscription.reset();
    // A scheduled commit must not run once the model is gone.
    m_commitTask.cancel();
    // The commands hold the model; they go before it.
    m_undo.reset();
}

// -- State ---------------------------------------------------------------------

void EditorModel::requestFilterFocus()
{
    // A counter, not a flag: each request is a new value, so views see a change even when focus
    // was asked for before.
    ++m_filterFocusRequest;
    emit filterFocusRequestChanged();
}

void EditorModel::setGroupID(const std::optional<core::Uuid>& id)
{
    if (id == m_groupID) {
        return;
    }
    m_groupID = id;
    // The base list depends on the shown group, so it and every filter result built on it go.
    invalidateBase();
    emit groupIDChanged();
    emit snippetsChanged();
    // Writes any waiting edit before the shown snippet may change.
    commit();
    // The shown snippet and the selection may not be in the new group; reconcileSelection picks
    // them again.
    reconcileSelection();
}

void EditorModel::setFocusLabelOf(const std::optional<core::Uuid>& id)
{
    if (id == m_focusLabelOf) {
        return;
    }
    m_focusLabelOf = id;
    emit focusLabelOfChanged();
}

void EditorModel::setSnippetID(const std::optional<core::Uuid>& id)
{
    if (id == m_snippetID) {
        return;
    }
    m_snippetID = id;
    emit snippetIDChanged();
    // The previous snippet's draft is written before the next one loads.
    commit();
    // loadDraft clears m_edited, so edit bits of the previous snippet never reach the next one.
    loadDraft();
}

void EditorModel::setSelection(std::set<core::Uuid> selection)
{
    if (selection == m_selection) {
        return;
    }
    m_selection = std::move(selection);
    emit selectionChanged();
}

void EditorModel::setSearch(std::string search)
{
    if (search == m_search) {
        return;
    }
    m_search = std::move(search);
    // Only the list goes; the last filter result stays so a longer query can narrow it.
    invalidateList();
    emit searchChanged();
    emit snippetsChanged();
    // A snippet that the new query hides leaves the selection, and the shown one is replaced if
    // hidden.
    reconcileSelection();
}

void EditorModel::setSheet(std::optional<EditorSheet> sheet)
{
    // No equality check here: setting the same sheet still emits.
    m_sheet = std::move(sheet);
    emit sheetChanged();
}

void EditorModel::setDraft(std::optional<core::Snippet> draft)
{
    if (draft == m_draft) {
        return;
    }
    m_draft = std::move(draft);
    emit draftChanged();
}

void EditorModel::setPending(bool pending)
{
    if (pending == m_pending) {
        return;
    }
    m_pending = pending;
    emit pendingChanged();
}

void EditorModel::cancelCommitTask()
{
    m_commitTask.cancel();
    m_commitTask = {};
}

void EditorModel::rebuildMatcher()
{
    m_expansion.rebuildMatcher();
    // The conflict texts are built from the matcher's conflicts, so the cached map goes with it.
    m_conflictTexts.reset();
}

void EditorModel::record(core::FlightKind kind, std::string_view message)
{
    m_recorder.record(kind, message);
}

// -- Following the store ---------------------------------------------------------

void EditorModel::invalidateList()
{
    // The last filter result stays: a longer query only narrows it.
    m_list.reset();
}

void EditorModel::invalidateBase()
{
    // Unlike invalidateList, this drops the filter result and its query too, since their positions
    // index the old base.
    m_base.reset();
    m_filtered.reset();
    m_filteredQuery.clear();
    m_list.reset();
}

void EditorModel::storeChanged(core::StoreChange change)
{
    // A state-only change leaves snippets, groups and settings as they are, so nothing derived is
    // dropped.
    if (change == core::StoreChange::state) {
        return;
    }
    // The sort lives in the settings, so a settings change may reorder too.
    invalidateBase();
    m_conflictTexts.reset();
    // Inside a batch the caches are already dropped but followStore waits; the flag records that
    // the store changed meanwhile.
    if (m_batchDepth > 0) {
        m_storeChangedInBatch = true;
        return;
    }
    followStore();
}

void EditorModel::followStore()
{
    if (m_snippetID && !m_store.snippet(*m_snippetID)) {
        // Deleted elsewhere (sync, a sheet): the pane goes empty and an edit
        // waiting for it has nowhere to go.
        cancelCommitTask();
        // No edit bits survive for a snippet that no longer exists.
        m_edited = 0;
        setPending(false);
        m_snippetID.reset();
        emit snippetIDChanged();
        setDraft(std::nullopt);
    } else if (m_draft && !m_pending) {
        // Nothing of the user's is waiting: show what the store now holds
        // (a use count, a sheet's change, a sync).
        auto stored = m_store.snippet(m_draft->id);
        // Set only on a real difference, so an unchanged snippet emits no draftChanged.
        if (stored && *stored != *m_draft) {
            setDraft(std::move(stored));
        }
    }
    // Keeps only selected ids still found in some group; setSelection emits only if that changes
    // the set.
    if (!m_selection.empty()) {
        std::set<core::Uuid> kept;
        for (const auto& group : m_store.groups()) {
            for (const auto& snippet : group.snippets) {
                if (m_selection.count(snippet.id) != 0) {
                    kept.insert(snippet.id);
                }
            }
        }
        setSelection(std::move(kept));
    }
    emit libraryChanged();
    emit snippetsChanged();
}

// -- Derived lists -----------------------------------------------------------------

const std::string& EditorModel::Entry::searchText() const
{
    // Filled on first use, so an entry's folded text is computed at most once.
    if (!search) {
        search = SearchText::folded(snippet);
    }
    return *search;
}

EditorModel::EntryRef EditorModel::entryFor(const core::Snippet& snippet) const
{
    // Entries are cached by id and reused while the snippet is equal, so their folded search text
    // carries over between rebuilds.
    EntryRef& slot = m_entries[snippet.id];
    if (!slot || slot->snippet != snippet) {
        slot = std::make_shared<const Entry>(Entry{snippet, std::nullopt});
    }
    return slot;
}

EditorModel::Base& EditorModel::baseList() const
{
    if (m_base) {
        return *m_base;
    }
    // A group id that matches no group leaves shown null, and the whole library is listed.
    const core::SnippetGroup* shown = nullptr;
    if (m_groupID) {
        for (const auto& group : m_store.groups()) {
            if (group.id == *m_groupID) {
                shown = &group;
                break;
            }
        }
    }
    std::vector<EntryRef> unsorted;
    if (shown) {
        unsorted.reserve(shown->snippets.size());
        for (const auto& snippet : shown->snippets) {
            unsorted.push_back(entryFor(snippet));
        }
    } else {
        unsorted.reserve(m_store.snippetCount());
        for (const auto& group : m_store.groups()) {
            for (const auto& snippet : group.snippets) {
                unsorted.push_back(entryFor(snippet));
            }
        }
    }
    // Forget the entries of deleted snippets now and then.
    if (m_entries.size() > 2 * m_store.snippetCount() + 64) {
        // Example: with 100 snippets the cache is pruned once it holds more than 264 entries,
        // keeping only ids still in the store.
        std::unordered_map<core::Uuid, EntryRef> live;
        for (const auto& group : m_store.groups()) {
            for (const auto& snippet : group.snippets) {
                if (const auto it = m_entries.find(snippet.id); it != m_entries.end()) {
                    live.emplace(it->first, it->second);
                }
            }
        }
        m_entries = std::move(live);
    }

    std::vector<const core::Snippet*> snippets;
    snippets.reserve(unsorted.size());
    for (const auto& entry : unsorted) {
        snippets.push_back(&entry->snippet);
    }
    // The order is a list of indices into snippets, taken from the sort the settings give for the
    // snippet column.
    const auto& order = m_order.update(snippets, m_store.settings().sortFor(core::SortColumn::snippets));
    auto base = std::make_shared<Base>();
    base->entries.reserve(unsorted.size());
    base->snippets.reserve(unsorted.size());
    base->ids.reserve(unsorted.size());
    for (const std::size_t i : order) {
        base->entries.push_back(std::move(unsorted[i]));
        base->snippets.push_back(snippets[i]);
        base->ids.push_back(snippets[i]->id);
    }
    // Shared ownership lets a SnippetList built from this base keep it alive after the next
    // invalidation.
    m_base = std::move(base);
    return *m_base;
}

const SnippetList& EditorModel::snippets() const
{
    if (m_list) {
        return *m_list;
    }
    Base& base = baseList();
    if (m_search.empty()) {
        // Without a search the list shows the base's own snippet pointers and shares the base.
        m_list = SnippetList(m_base, &base.snippets);
        return *m_list;
    }
    // The texts are built once per base; a size mismatch means this base has not been searched
    // yet.
    if (base.texts.size() != base.entries.size()) {
        base.texts.clear();
        base.texts.reserve(base.entries.size());
        for (const auto& entry : base.entries) {
            base.texts.emplace_back(entry->searchText());
        }
    }
    const std::string query = SearchText::lowered(m_search);
    // A query that contains the last one can only narrow its result.
    const bool narrows = m_filtered && query.find(m_filteredQuery) != std::string::npos;
    std::vector<std::uint32_t> kept;
    if (narrows) {
        kept.reserve(m_filtered->size());
        for (const std::uint32_t i : *m_filtered) {
            if (SearchText::contains(base.texts[i], query)) {
                kept.push_back(i);
            }
        }
    } else {
        kept.reserve(base.texts.size());
        for (std::uint32_t i = 0; i < base.texts.size(); ++i) {
            if (SearchText::contains(base.texts[i], query)) {
                kept.push_back(i);
            }
        }
    }
    // The rows keep the base (and with it the snippets) alive.
    struct Filtered {
        std::shared_ptr<const Base> base;
        SnippetList::Rows rows;
    };
    auto filtered = std::make_shared<Filtered>();
    filtered->base = m_base;
    filtered->rows.reserve(kept.size());
    for (const std::uint32_t i : kept) {
        filtered->rows.push_back(base.snippets[i]);
    }
    // Positions into the base, not pointers, so listPositions and snippetIDs can map them back to
    // ids.
    m_filtered = std::move(kept);
    m_filteredQuery = query;
    const SnippetList::Rows* rows = &filtered->rows;
    // rows points into the Filtered object that the list now owns, so it lives as long as the
    // list.
    m_list = SnippetList(std::move(filtered), rows);
    return *m_list;
}

const std::vector<std::uint32_t>* EditorModel::listPositions() const
{
    (void)snippets();
    // Null means the list is the base whole, in its order.
    return m_search.empty() ? nullptr : &*m_filtered;
}

std::size_t EditorModel::listSize() const
{
    // A built list or an active search needs the filter; otherwise the count comes from the store
    // without building the base.
    if (m_list || !m_search.empty()) {
        return snippets().size();
    }
    // Without a search the list is the shown group whole, or the library
    // when no group (or a group no longer there) is shown.
    const auto* shown = groupInStore();
    return shown ? shown->snippets.size() : m_store.snippetCount();
}

std::vector<core::Uuid> EditorModel::snippetIDs() const
{
    const Base& base = baseList();
    const auto* positions = listPositions();
    if (!positions) {
        // No search: the base's ids are the list's ids, in order.
        return base.ids;
    }
    std::vector<core::Uuid> ids;
    ids.reserve(positions->size());
    for (const std::uint32_t i : *positions) {
        ids.push_back(base.ids[i]);
    }
    return ids;
}

std::optional<core::SnippetGroup> EditorModel::group() const
{
    return m_groupID ? m_store.group(*m_groupID) : std::nullopt;
}

std::optional<core::Snippet> EditorModel::snippet() const
{
    if (!m_snippetID) {
        return std::nullopt;
    }
    // The draft stands for the shown snippet only when it carries the same id; it may hold edits
    // not yet stored.
    if (m_draft && m_draft->id == *m_snippetID) {
        return m_draft;
    }
    return m_store.snippet(*m_snippetID);
}

std::optional<core::SnippetGroup> EditorModel::snippetGroup() const
{
    return m_snippetID ? m_store.groupContaining(*m_snippetID) : std::nullopt;
}

const core::SnippetGroup* EditorModel::groupInStore() const
{
    return m_groupID ? m_store.findGroup(*m_groupID) : nullptr;
}

const core::SnippetGroup* EditorModel::snippetGroupInStore() const
{
    return m_snippetID ? holderInStore(*m_snippetID) : nullptr;
}

const core::SnippetGroup* EditorModel::holderInStore(const core::Uuid& snippetID) const
{
    return m_store.findGroupContaining(snippetID);
}

std::vector<core::SnippetGroup> EditorModel::moveTargets() const
{
    // In the sidebar's order, so the picker lists them as the user sees them.
    std::vector<core::SnippetGroup> groups;
    for (const core::SnippetGroup* group : groupsInSidebarOrder()) {
        // Read-only groups cannot take moved snippets and are left out.
        if (!group->readOnly) {
            groups.push_back(*group);
        }
    }
    return groups;
}

std::optional<core::Uuid> EditorModel::firstWritableGroup() const
{
    // Follows the store's own group order, not the sidebar's sort.
    for (const std::size_t i : m_store.orderedGroupIndices()) {
        if (!m_store.groups()[i].readOnly) {
            return m_store.groups()[i].id;
        }
    }
    return std::nullopt;
}

std::vector<const core::SnippetGroup*> EditorModel::groupsInSidebarOrder() const
{
    // The stored groups in place: copies would carry every snippet along.
    std::vector<const core::SnippetGroup*> ordered;
    for (const std::size_t i : m_store.orderedGroupIndices()) {
        ordered.push_back(&m_store.groups()[i]);
    }
    std::vector<const core::SnippetGroup*> groups;
    groups.reserve(ordered.size());
    // The sort yields indices into ordered, not into the store's groups.
    for (const std::size_t i : m_store.settings().sortFor(core::SortColumn::groups).order(ordered)) {
        groups.push_back(ordered[i]);
    }
    return groups;
}

bool EditorModel::selectionIsReadOnly() const
{
    if (m_selection.empty()) {
        return false;
    }
    // A snippet belongs to the first group that holds it, as the store's
    // lookups have it.
    return std::any_of(m_selection.begin(), m_selection.end(), [&](const core::Uuid& id) {
        const auto* holder = m_store.findGroupContaining(id);
        return holder && holder->readOnly;
    });
}

std::vector<core::Uuid> EditorModel::orderedSelection() const
{
    std::vector<core::Uuid> ordered;
    ordered.reserve(m_selection.size());
    std::unordered_set<core::Uuid> placed;
    // First the selected ids in list order; placed keeps an id from being added twice.
    for (const auto& id : snippetIDs()) {
        if (m_selection.count(id) != 0 && placed.insert(id).second) {
            ordered.push_back(id);
        }
    }
    // Then selected ids the list does not show, such as ones the search hides, in set order.
    for (const auto& id : m_selection) {
        if (placed.count(id) == 0) {
            ordered.push_back(id);
        }
    }
    return ordered;
}

const ConflictTextMap& EditorModel::conflicts() const
{
    const auto& current = m_expansion.conflicts();
    // Rebuilt when the engine's conflicts differ from the ones the texts came from, or after
    // rebuildMatcher or a store change dropped them.
    if (!m_conflictTexts || current != m_conflictTextsFrom) {
        m_conflictTexts = conflictTexts(current, m_store.groups());
        m_conflictTextsFrom = current;
    }
    return *m_conflictTexts;
}

int EditorModel::conflictCount(const core::SnippetGroup& group) const
{
    const auto& texts = conflicts();
    // Counts the group's snippets that have an entry in the conflict map.
    return static_cast<int>(std::count_if(group.snippets.begin(), group.snippets.end(),
                                          [&](const core::Snippet& snippet) { return texts.count(snippet.id) != 0; }));
}

const std::vector<matcher::ConflictCluster>& EditorModel::conflictClusters() const
{
    return m_expansion.conflictClusters();
}

// -- Selection and draft -------------------------------------------------------------

void EditorModel::reconcileSelection()
{
    // One pass over the ids of the list, no set of it and no snippet read:
    // this runs on every keystroke in the search field.
    const auto& list = snippets();
    // snippets() has just built the base, so m_base is set here.
    const Base& base = *m_base;
    const auto* positions = listPositions();
    std::set<core::Uuid> kept;
    bool shownVisible = false;
    const auto visit = [&](const core::Uuid& id) {
        if (!m_selection.empty() && m_selection.count(id) != 0) {
            kept.insert(id);
        }
        // Tracks whether the shown snippet is still in the list.
        shownVisible = shownVisible || id == m_snippetID;
    };
    if (positions) {
        for (const std::uint32_t i : *positions) {
            visit(base.ids[i]);
        }
    } else {
        for (const auto& id : base.ids) {
            visit(id);
        }
    }
    setSelection(std::move(kept));
    // The shown snippet stays when visible; otherwise the first row becomes shown and the sole
    // selection, or nothing is shown when the list is empty.
    if (m_snippetID && shownVisible) {
        return;
    }
    setSnippetID(list.empty() ? std::nullopt : std::optional<core::Uuid>(list.front()->id));
    if (m_snippetID) {
        setSelection({*m_snippetID});
    }
}

void EditorModel::loadDraft()
{
    m_edited = 0;
    // A fresh copy from the store, with no edit bits set.
    setDraft(m_snippetID ? m_store.snippet(*m_snippetID) : std::nullopt);
}

void EditorModel::commit()
{
    // A scheduled commit is dropped because this one runs now.
    cancelCommitTask();
    if (m_draft) {
        if (const auto stored = m_store.snippet(m_draft->id)) {
            // Only what the user edited goes onto the snippet as the store
            // holds it now: a use count or a sheet's change made while the
            // edit waited survives.
            core::Snippet merged = *stored;
            applyDraftFields(*m_draft, merged, m_edited);
            // Example: if m_edited holds only the label bit and the stored label already equals
            // the draft's, merged equals stored and nothing is written.
            if (merged != *stored) {
                const core::Uuid id = merged.id;
                m_edited = 0;
                setPending(false);
                // Pending and edit bits are cleared before the update, so if the store announces
                // the change during it, followStore finds no edit waiting.
                m_store.update(std::move(merged), m_clock.now());
                if (m_snippetID == id) {
                    // The draft is reloaded so it matches what was stored.
                    setDraft(m_store.snippet(id));
                }
                // An abbreviation may have changed, so the matcher and the conflict texts are
                // rebuilt.
                rebuildMatcher();
                return;
            }
        }
    }
    // No draft, a snippet gone from the store, or no real change: the waiting edit is dropped.
    m_edited = 0;
    setPending(false);
}

// -- New groups and snippets ------------------------------------------------------------

void EditorModel::newGroup()
{
    // The batch spans the whole step, so store changes during it leave followStore waiting as
    // storeChanged does while m_batchDepth is above zero.
    Batch batch(*this);
    commit();
    const core::SnippetGroup group = m_store.newGroup("New Group");
    setGroupID(group.id);
    record(core::FlightKind::menu, "group added");
}

void EditorModel::newSnippet()
{
    Batch batch(*this);
    commit();
    std::optional<core::Uuid> target;
    // The shown group if writable, else the first writable group, else a new group.
    if (const auto shown = group(); shown && !shown->readOnly) {
        target = shown->id;
    } else if (const auto writable = firstWritableGroup()) {
        // The library's own order, as the tray's New Snippet always took.
        target = *writable;
    } else {
        // A library of packs only (or none at all): the button still works.
        target = m_store.newGroup("New Group").id;
        record(core::FlightKind::menu, "group added");
    }
    const auto created = m_store.newSnippet(*target, "New Snippet");
    // When the store creates no snippet, nothing else changes.
    if (!created) {
        return;
    }
    setGroupID(target);
    // The search is cleared so the new snippet shows in the list.
    setSearch({});
    setFocusLabelOf(created->id);
    setSnippetID(created->id);
    setSelection({created->id});
    rebuildMatcher();
}

// -- Clicks ---------------------------------------------------------------------------

void EditorModel::select(const core::Uuid& id, bool extending, bool toggling)
{
    if (toggling) {
        // A selected snippet is toggled off only while another stays selected; the last one is
        // kept and just shown again.
        if (m_selection.count(id) != 0 && m_selection.size() >= 2) {
            auto selection = m_selection;
            selection.erase(id);
            setSelection(selection);
            if (m_snippetID == id) {
                // The first remaining one as the list shows them.
                const auto ordered = orderedSelection();
                // At least one snippet is still selected, so ordered is never empty here.
                setSnippetID(ordered.front());
            }
            return;
        }
        auto selection = m_selection;
        selection.insert(id);
        setSelection(std::move(selection));
        setSnippetID(id);
        return;
    }
    // Selects the range between the shown snippet and the clicked one in list order, both
    // included. Example: with ids A, B, C, D, B shown and D clicked, B, C and D are selected and D
    // is shown.
    if (extending && m_snippetID) {
        const auto ids = snippetIDs();
        const auto anchor = std::find(ids.begin(), ids.end(), *m_snippetID);
        const auto clicked = std::find(ids.begin(), ids.end(), id);
        // If either one is not in the list, a plain single selection follows.
        if (anchor != ids.end() && clicked != ids.end()) {
            const auto [from, to] = std::minmax(anchor, clicked);
            setSelection(std::set<core::Uuid>(from, to + 1));
            setSnippetID(id);
            return;
        }
    }
    setSelection({id});
    setSnippetID(id);
}

void EditorModel::reveal(const core::Uuid& id)
{
    const auto holder = m_store.groupContaining(id);
    // A snippet that no group holds shows the whole library.
    setGroupID(holder ? std::optional<core::Uuid>(holder->id) : std::nullopt);
    setSelection({id});
    setSnippetID(id);
}

// -- Conflict fix -----------------------------------------------------------------------

void EditorModel::keepOnly(const core::Uuid& id, const matcher::ConflictCluster& cluster)
{
    Batch batch(*this);
    commit();
    // Every abbreviation in the library, lowercased, so new ones differ from all of them
    // regardless of case.
    std::unordered_set<std::string> taken;
    for (const auto& group : m_store.groups()) {
        for (const auto& snippet : group.snippets) {
            taken.insert(SearchText::lowered(snippet.abbreviation));
        }
    }
    for (const auto& member : cluster.members) {
        if (member == id) {
            continue;
        }
        const auto holder = m_store.groupContaining(member);
        auto stored = m_store.snippet(member);
        // The kept snippet, missing ones and ones in read-only groups stay as they are.
        if (!stored || !holder || holder->readOnly) {
            continue;
        }
        const std::string base = stored->abbreviation;
        std::string candidate;
        // Example: abbreviation "sig" with "sig2" taken becomes "sig3"; the numbers start at 2.
        for (int n = 2;; ++n) {
            candidate = base + std::to_string(n);
            if (taken.count(SearchText::lowered(candidate)) == 0) {
                break;
            }
        }
        // Added to taken so two members never get the same new abbreviation.
        taken.insert(SearchText::lowered(candidate));
        stored->abbreviation = candidate;
        auto tags = stored->tags().get();
        // A tag reading "duplicate" in any letter case is removed.
        std::erase_if(tags, [](const std::string& tag) { return SearchText::lowered(tag) == "duplicate"; });
        stored->rare().tags = std::move(tags);
        m_store.update(std::move(*stored), m_clock.now());
        if (m_snippetID == member) {
            setDraft(m_store.snippet(member));
        }
    }
    record(core::FlightKind::store,
           "conflict resolved: kept one of " + std::to_string(cluster.members.size()) + " on the same trigger");
    // The matcher is rebuilt once, after all members are stored.
    rebuildMatcher();
}

} // namespace typlark::app
