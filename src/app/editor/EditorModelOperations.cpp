// SPDX-License-Identifier: GPL-3.0-or-later
// The editor model's operations that change the library: the debounced
// edit, the conflict fix, the first selection, duplicate, move, and the
// two-step deletion with undo and redo.
#include "core/SnippetStore.h"

#include "app/editor/EditorModel.h"

#include <QUndoStack>

#include <algorithm>
#include <unordered_set>

#include "app/editor/DeletionCommands.h"
#include "app/editor/DraftFields.h"
#include "app/editor/EditorModelBatch.h"

namespace typlark::app {

namespace {

// The typographic quotation marks of an action name.
const std::string openQuote = "\u201C";
const std::string closeQuote = "\u201D";

} // namespace

// -- Editing ---------------------------------------------------------------------

void EditorModel::edit(const std::function<void(core::Snippet&)>& change)
{
    // The draft wins over the stored record, so a run of edits builds on itself before any commit.
    // With no draft, the shown snippet's stored record is the base. With neither, the edit is
    // dropped.
    std::optional<core::Snippet> base = m_draft;
    if (!base && m_snippetID) {
        base = m_store.snippet(*m_snippetID);
    }
    if (!base) {
        return;
    }
    // An edit to a snippet whose group is read-only is dropped before the draft changes, so such a
    // snippet never becomes pending.
    if (const auto* holder = snippetGroupInStore(); holder && holder->readOnly) {
        return;
    }
    core::Snippet next = *base;
    change(next);
    // The bits of the fields this change touched are added to those of earlier edits and stay set
    // until a commit, so commit() knows every field edited since the last one.
    m_edited |= editedFields(*base, next);
    setDraft(std::move(next));
    setPending(true);
    // Every edit restarts the wait, also one that changed nothing.
    cancelCommitTask();
    // The wrapped task runs only while the model lives. For example, three keystrokes 200 ms apart
    // with the default delay give one commit, 700 ms after the third.
    m_commitTask = m_scheduler.schedule(m_commitDelay, m_guard.wrap([this] { commit(); }));
}

void EditorModel::stopExpandingImmediately(const core::Uuid& id)
{
    // The commit and the update each notify the store; the batch answers them once, when this
    // function returns.
    Batch batch(*this);
    // Pending edits reach the store before its record is read. Without this, the update would
    // write the record without them, and the draft reload below would discard them.
    commit();
    auto stored = m_store.snippet(id);
    const auto holder = m_store.groupContaining(id);
    if (!stored || !holder || holder->readOnly) {
        return;
    }
    // Only the timing changes; every other field is written back as stored.
    stored->timing = core::ExpansionTiming::delimiter;
    m_store.update(std::move(*stored), m_clock.now());
    // The draft is reloaded only when it is of this snippet, so the pane shows the new timing.
    if (m_snippetID == id) {
        setDraft(m_store.snippet(id));
    }
    record(core::FlightKind::store, "conflict resolved: a shadowing snippet now waits for an expansion key");
    rebuildMatcher();
}

// -- First selection, duplicate, move ------------------------------------------------

void EditorModel::selectFirstIfNeeded()
{
    // A shown snippet is kept as it is.
    if (m_snippetID) {
        return;
    }
    // With "All Snippets" chosen, the most recently modified snippet of the whole library is
    // taken. The strict comparison keeps the first one met, in store order, on a tie.
    if (!m_groupID) {
        // Read in place: the library can hold many thousands of snippets.
        const core::Snippet* found = nullptr;
        for (const auto& group : m_store.groups()) {
            for (const auto& snippet : group.snippets) {
                if (!found || snippet.modifiedAt > found->modifiedAt) {
                    found = &snippet;
                }
            }
        }
        // Taken before any change: the store may move its snippets.
        const std::optional<core::Uuid> newest = found ? std::optional<core::Uuid>(found->id) : std::nullopt;
        // The newest snippet's group becomes the shown group. With no snippet anywhere, the first
        // group in the store's ordered indices is taken, if there is one.
        const core::SnippetGroup* holder = newest ? holderInStore(*newest) : nullptr;
        if (holder) {
            setGroupID(holder->id);
        } else if (const auto ordered = m_store.orderedGroupIndices(); !ordered.empty()) {
            setGroupID(m_store.groups()[ordered.front()].id);
        }
        // With no snippet in the library, this falls back to the first row of the list. An empty
        // list leaves no snippet shown.
        if (newest) {
            setSnippetID(newest);
        } else {
            const auto& list = snippets();
            setSnippetID(list.empty() ? std::nullopt : std::optional<core::Uuid>(list.front()->id));
        }
    } else {
        // With a group chosen, the first row of the filtered and sorted list is shown, or none
        // when the list is empty.
        const auto& list = snippets();
        setSnippetID(list.empty() ? std::nullopt : std::optional<core::Uuid>(list.front()->id));
    }
    // The selection becomes the shown snippet alone, and only when one was found; otherwise it is
    // left untouched.
    if (m_snippetID) {
        setSelection({*m_snippetID});
    }
}

void EditorModel::duplicateSelection()
{
    Batch batch(*this);
    // The commit runs first, so the copy carries the pending edits of the shown snippet.
    commit();
    if (selectionIsReadOnly()) {
        return;
    }
    // Only the first selected snippet in list order is duplicated, however many are selected.
    const auto ordered = orderedSelection();
    if (ordered.empty()) {
        return;
    }
    const auto copy = m_store.duplicate(ordered.front());
    // When the store makes no copy, the shown snippet and the selection stay as they were.
    if (!copy) {
        return;
    }
    // The copy becomes the shown snippet and the whole selection.
    setSnippetID(copy->id);
    setSelection({copy->id});
}

void EditorModel::move(const core::Uuid& targetGroupID)
{
    Batch batch(*this);
    commit();
    // In the order the user sees them, so they keep it at the end of the
    // target.
    const auto ordered = orderedSelection();
    if (ordered.empty()) {
        return;
    }
    // A missing or read-only target moves nothing, though the commit above has already run.
    const auto target = m_store.group(targetGroupID);
    if (!target || target->readOnly) {
        return;
    }
    m_store.moveSnippets(ordered, targetGroupID);
    // The list switches to the target so the moved snippets stay in view. The setter reconciles
    // only on a real change, so the explicit call also covers a move into the group already shown.
    setGroupID(targetGroupID);
    reconcileSelection();
    rebuildMatcher();
}

// -- Deletion ------------------------------------------------------------------------

void EditorModel::deleteSelection()
{
    // Nothing is removed here. The ids are fixed in list order now, so a later change of the
    // selection does not alter what the sheet confirms.
    commit();
    const auto ordered = orderedSelection();
    if (ordered.empty() || selectionIsReadOnly()) {
        return;
    }
    setSheet(EditorSheet{EditorSheet::ConfirmDelete{SnippetsDeletion{ordered}}});
}

void EditorModel::deleteGroup(const core::Uuid& groupID)
{
    commit();
    // An installed pack may be deleted as a whole.
    if (!m_store.group(groupID)) {
        return;
    }
    // Any existing group may be confirmed for deletion; no read-only check applies.
    setSheet(EditorSheet{EditorSheet::ConfirmDelete{GroupDeletion{groupID}}});
}

void EditorModel::confirm(const Deletion& deletion)
{
    // A command is pushed only when at least one snippet was removed. A deletion of nothing leaves
    // the undo stack unchanged. The stack takes ownership of the command.
    if (const auto* snippets = std::get_if<SnippetsDeletion>(&deletion)) {
        std::string name;
        if (auto records = removeSnippets(snippets->ids, name)) {
            m_undo->push(new DeleteSnippetsCommand(*this, std::move(*records), name));
        }
        return;
    }
    std::string name;
    // Every other deletion is taken as a group deletion; a group already gone pushes nothing.
    if (auto removed = removeGroup(std::get<GroupDeletion>(deletion).id, name)) {
        m_undo->push(new DeleteGroupCommand(*this, std::move(*removed), name));
    }
}

std::string EditorModel::deletionName(const Deletion& deletion) const
{
    // A group that is no longer found gives empty quotation marks.
    if (const auto* group = std::get_if<GroupDeletion>(&deletion)) {
        const auto found = m_store.group(group->id);
        return "Delete Group " + openQuote + (found ? found->name : std::string()) + closeQuote;
    }
    const auto& ids = std::get<SnippetsDeletion>(deletion).ids;
    // One id gives the label in quotation marks, for example Delete “Sig”. Three ids give "Delete
    // 3 Snippets".
    if (ids.size() == 1) {
        const auto found = m_store.snippet(ids.front());
        return "Delete " + openQuote + (found ? found->displayLabel() : std::string()) + closeQuote;
    }
    return "Delete " + std::to_string(ids.size()) + " Snippets";
}

std::optional<std::vector<RemovedSnippet>> EditorModel::removeSnippets(const std::vector<core::Uuid>& ids,
                                                                       std::string& name)
{
    Batch batch(*this);
    commit();
    // Every position is taken before anything is removed.
    std::vector<RemovedSnippet> records;
    std::vector<core::Uuid> recorded;
    // Ids not held by any group, or held by a read-only group, are skipped without notice. They
    // are left out of the name and the count.
    for (const auto& id : ids) {
        const auto holder = m_store.groupContaining(id);
        if (!holder || holder->readOnly) {
            continue;
        }
        const auto it = std::find_if(holder->snippets.begin(), holder->snippets.end(),
                                     [&](const core::Snippet& snippet) { return snippet.id == id; });
        // The index is the snippet's 0-based place in its group now. The third snippet of a group
        // gets index 2.
        records.push_back({*it, holder->id, static_cast<std::size_t>(it - holder->snippets.begin())});
        recorded.push_back(id);
    }
    // With nothing removable, none is returned, so confirm() pushes no command.
    if (records.empty()) {
        return std::nullopt;
    }
    name = deletionName(SnippetsDeletion{recorded});
    // The draft is cleared before the removal, so no draft of a removed snippet is left behind.
    setDraft(std::nullopt);
    m_store.removeSnippets(recorded);
    // Selection and shown snippet are emptied, then reconciled against the list without the
    // removed snippets.
    setSelection({});
    setSnippetID(std::nullopt);
    reconcileSelection();
    rebuildMatcher();
    record(core::FlightKind::menu, "deleted " + std::to_string(records.size()) + " snippet(s)");
    return records;
}

std::optional<core::SnippetGroup> EditorModel::removeGroup(const core::Uuid& id, std::string& name)
{
    Batch batch(*this);
    commit();
    // The whole group record is taken before removal; it is what undo puts back.
    auto group = m_store.group(id);
    if (!group) {
        return std::nullopt;
    }
    name = deletionName(GroupDeletion{id});
    m_store.removeGroup(id);
    // Only when the shown group is the one deleted does the list fall back to all groups.
    if (m_groupID == id) {
        setGroupID(std::nullopt);
    }
    reconcileSelection();
    rebuildMatcher();
    record(core::FlightKind::menu, "deleted the group " + group->name);
    return group;
}

std::vector<core::Uuid> EditorModel::restoreSnippets(std::vector<RemovedSnippet> records)
{
    Batch batch(*this);
    commit();
    // In position order, so snippets of one group land at their old places.
    std::stable_sort(records.begin(), records.end(),
                     [](const RemovedSnippet& a, const RemovedSnippet& b) { return a.index < b.index; });
    std::vector<core::Uuid> restored;
    // A snippet that is already in the store again is skipped and not counted as restored.
    for (auto& record : records) {
        if (m_store.snippet(record.snippet.id)) {
            continue;
        }
        if (auto holder = m_store.group(record.groupID)) {
            // The old index is clamped to the group's current size. Deleting b and d from a, b, c,
            // d leaves a, c. Putting b back at 1 gives a, b, c, then d at 3 gives a, b, c, d.
            const auto at = std::min(record.index, holder->snippets.size());
            holder->snippets.insert(holder->snippets.begin() + static_cast<std::ptrdiff_t>(at), record.snippet);
            m_store.update(std::move(*holder));
        } else if (const auto target = firstWritableGroup()) {
            m_store.add(record.snippet, *target);
        } else {
            continue;
        }
        restored.push_back(record.snippet.id);
    }
    if (restored.empty()) {
        return restored;
    }
    const core::Uuid first = restored.front();
    // The list follows the first restored snippet's group only when a group is chosen; "All
    // Snippets" stays as it is.
    if (const auto holder = m_store.groupContaining(first); holder && m_groupID && *m_groupID != holder->id) {
        setGroupID(holder->id);
    }
    // The search is cleared only if it hides at least one restored snippet.
    if (!m_search.empty()) {
        const auto ids = snippetIDs();
        const std::unordered_set<core::Uuid> visible(ids.begin(), ids.end());
        if (std::any_of(restored.begin(), restored.end(),
                        [&](const core::Uuid& id) { return visible.count(id) == 0; })) {
            setSearch({});
        }
    }
    // The ids are read again, since clearing the search may have changed the list.
    const auto ids = snippetIDs();
    const std::unordered_set<core::Uuid> visible(ids.begin(), ids.end());
    std::set<core::Uuid> selection;
    for (const auto& id : restored) {
        if (visible.count(id) != 0) {
            selection.insert(id);
        }
    }
    setSelection(selection);
    // The first restored snippet is shown when the list holds it, else the first selected in list
    // order. With nothing visible, the shown snippet stays unchanged.
    if (visible.count(first) != 0) {
        setSnippetID(first);
    } else if (!selection.empty()) {
        setSnippetID(orderedSelection().front());
    }
    rebuildMatcher();
    record(core::FlightKind::menu, "undo: put back " + std::to_string(restored.size()) + " snippet(s)");
    return restored;
}

bool EditorModel::restoreGroup(const core::SnippetGroup& group)
{
    Batch batch(*this);
    commit();
    // A group with this id already present means nothing is restored, and false is returned.
    if (m_store.group(group.id)) {
        return false;
    }
    if (m_store.isPendingRemoval(group.id)) {
        // The trash must get the old file before the group is written again;
        // a failed save stays as the store's last save error.
        (void)m_store.flush();
    }
    // If the store gives the added group an order other than the saved one, the update writes the
    // saved order back.
    m_store.add(group);
    if (const auto added = m_store.group(group.id); added && added->order != group.order) {
        m_store.update(group);
    }
    setGroupID(group.id);
    reconcileSelection();
    rebuildMatcher();
    record(core::FlightKind::menu, "undo: put back the group " + group.name);
    return true;
}

} // namespace typlark::app
