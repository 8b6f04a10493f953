// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/editor/ConflictTexts.h"
#include "app/editor/EditorSheet.h"
#include "app/editor/ExpansionLink.h"
#include "app/editor/SearchText.h"
#include "app/editor/SnippetList.h"
#include "app/editor/SnippetOrder.h"
#include "core/Clock.h"
#include "core/FlightRecorder.h"
#include "core/LifetimeGuard.h"
#include "core/Scheduler.h"
#include "core/Signal.h"
#include "core/Snippet.h"
#include "core/SnippetGroup.h"
#include "core/SortSpec.h"
#include "core/Uuid.h"
#include "matcher/ConflictCluster.h"

class QUndoStack;

namespace typlark::core {
class SnippetStore;
enum class StoreChange;
} // namespace typlark::core

namespace typlark::app {

// A deleted snippet as undo puts it back: the whole record, its group and its
// 0-based position there at the moment of deletion.
struct RemovedSnippet {
    core::Snippet snippet;
    core::Uuid groupID;
    std::size_t index = 0;
};

// The state of the one editor window: the group the list shows, the search,
// the selection with its anchor (the shown snippet), the shown snippet's
// editable draft and the sheet over the window; the derived lists every
// editor view reads; and the operations that change the library on the
// user's behalf, with undo of deletions.
//
// Holds no copy of the library but the draft: reads go to the store and
// writes go through it. The draft reaches the store 0.7 s after the last
// edit, and at once whenever the shown snippet or group changes, before every
// operation that changes the library, and when the owner calls commit()
// (window closed or deactivated, quit, session end).
//
// Setters notify only on a real change, and react only then: a new group
// commits and reconciles the selection, a new shown snippet commits and
// loads its draft, a new search reconciles. GUI thread only.
class EditorModel : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        core::SnippetStore& store;
        core::FlightRecorder& recorder;
        core::Scheduler& scheduler;
        const core::Clock& clock;
        ExpansionLink& expansion;
    };

    static constexpr std::chrono::milliseconds defaultCommitDelay{700};

    explicit EditorModel(Dependencies dependencies, QObject* parent = nullptr);
    ~EditorModel() override;
    EditorModel(const EditorModel&) = delete;
    EditorModel& operator=(const EditorModel&) = delete;

    // The library the editor works on; views read settings and groups here.
    core::SnippetStore& store() const { return m_store; }
    core::Scheduler& scheduler() const { return m_scheduler; }

    // -- State -------------------------------------------------------------
    // Every increment asks the view to focus the search field.
    int filterFocusRequest() const { return m_filterFocusRequest; }
    void requestFilterFocus();
    // None: every group's snippets ("All Snippets").
    const std::optional<core::Uuid>& groupID() const { return m_groupID; }
    void setGroupID(const std::optional<core::Uuid>& id);
    // The snippet whose label field takes focus when the pane shows it.
    const std::optional<core::Uuid>& focusLabelOf() const { return m_focusLabelOf; }
    void setFocusLabelOf(const std::optional<core::Uuid>& id);
    // The shown snippet, also the anchor of a Shift-click range.
    const std::optional<core::Uuid>& snippetID() const { return m_snippetID; }
    void setSnippetID(const std::optional<core::Uuid>& id);
    const std::set<core::Uuid>& selection() const { return m_selection; }
    void setSelection(std::set<core::Uuid> selection);
    const std::string& search() const { return m_search; }
    void setSearch(std::string search);
    // Every assignment notifies, also of an equal sheet.
    const std::optional<EditorSheet>& sheet() const { return m_sheet; }
    void setSheet(std::optional<EditorSheet> sheet);
    const std::optional<core::Snippet>& draft() const { return m_draft; }
    // True while the draft holds an edit not yet written to the store.
    bool pending() const { return m_pending; }
    std::chrono::milliseconds commitDelay() const { return m_commitDelay; }
    void setCommitDelay(std::chrono::milliseconds delay) { m_commitDelay = delay; }
    // The deletions the user can undo; its texts read "Delete “Sig”".
    QUndoStack& undoStack() { return *m_undo; }

    // -- Derived -------------------------------------------------------------
    // The list: the group's snippets (or every group's), filtered by the
    // search and sorted by the stored sort of the snippet column. Computed
    // once per change of the library, the group, the sort or the search.
    const SnippetList& snippets() const;
    // The number of rows of snippets(); without a search it is read from
    // the library, so a list no one shows is not built for its count.
    std::size_t listSize() const;
    // The ids of snippets(), in order.
    std::vector<core::Uuid> snippetIDs() const;
    std::optional<core::SnippetGroup> group() const;
    // The draft when it is of the shown snippet, else the stored snippet.
    std::optional<core::Snippet> snippet() const;
    std::optional<core::SnippetGroup> snippetGroup() const;
    // The shown group, the group of the shown snippet and the group of any
    // snippet as the store holds them, without a copy: for reads within one
    // call, valid until the library next changes.
    const core::SnippetGroup* groupInStore() const;
    const core::SnippetGroup* snippetGroupInStore() const;
    const core::SnippetGroup* holderInStore(const core::Uuid& snippetID) const;
    // The groups snippets may be moved or copied into: writable, in the
    // sidebar's order.
    std::vector<core::SnippetGroup> moveTargets() const;
    // The stored groups in the sidebar's order: the library's own order,
    // then the sort chosen for the groups column.
    std::vector<const core::SnippetGroup*> groupsInSidebarOrder() const;
    // Where a snippet goes when no group is chosen: the first writable group
    // in the library's stored order (the sidebar may sort by name; this must
    // not).
    std::optional<core::Uuid> firstWritableGroup() const;
    bool selectionIsReadOnly() const;
    // The selection in the order of the list; selected snippets the list
    // hides follow in id order.
    std::vector<core::Uuid> orderedSelection() const;
    // Per snippet id, a short sentence on its trigger conflict.
    const ConflictTextMap& conflicts() const;
    int conflictCount(const core::SnippetGroup& group) const;
    const std::vector<matcher::ConflictCluster>& conflictClusters() const;

    static bool matches(const core::Snippet& snippet, std::string_view search)
    {
        return SearchText::matches(snippet, search);
    }

    // -- Operations: state, selection, draft (EditorModel.cpp) -----------------
    // Writes the draft's edited fields to the stored snippet now.
    void commit();
    void newGroup();
    // "New Snippet" in the shown group, or in the first writable group when
    // the shown one is read-only or none is chosen; with no writable group at
    // all, in a new "New Group".
    void newSnippet();
    // A click on a list row: Shift extends from the anchor, Ctrl toggles (and
    // wins when both are held).
    void select(const core::Uuid& id, bool extending, bool toggling);
    // Shows a snippet in its group, alone in the selection.
    void reveal(const core::Uuid& id);
    // "Keep This One": every other writable member of a same-trigger cluster
    // gets the first free numbered abbreviation (sig2, sig3, …).
    void keepOnly(const core::Uuid& id, const matcher::ConflictCluster& cluster);

    // -- Operations: editing, deletion, undo (EditorModelOperations.cpp) -------
    // Applies the change to the draft and restarts the debounced commit.
    // Only the content, label, abbreviation, timing, case, prefix mode and
    // custom prefix reach the store.
    void edit(const std::function<void(core::Snippet&)>& change);
    // "Make It Wait": the snippet expands only on an expansion key.
    void stopExpandingImmediately(const core::Uuid& id);
    // Shows a snippet when none is shown (the view calls it when it appears).
    void selectFirstIfNeeded();
    void duplicateSelection();
    void move(const core::Uuid& targetGroupID);
    // Ask for confirmation through the sheet.
    void deleteSelection();
    void deleteGroup(const core::Uuid& groupID);
    // Carries out a confirmed deletion and makes it undoable.
    void confirm(const Deletion& deletion);

signals:
    void filterFocusRequestChanged();
    void groupIDChanged();
    void focusLabelOfChanged();
    void snippetIDChanged();
    void selectionChanged();
    void searchChanged();
    void sheetChanged();
    void draftChanged();
    void pendingChanged();
    // The list may read differently: the library, the group, the sort or the
    // search changed.
    void snippetsChanged();
    // The library changed (in the store, by anyone).
    void libraryChanged();

private:
    friend class DeleteSnippetsCommand;
    friend class DeleteGroupCommand;

    // One cached snippet of the library with its lower-cased search fields,
    // made on the first search that needs them.
    struct Entry {
        core::Snippet snippet;
        mutable std::optional<std::string> search;
        const std::string& searchText() const;
    };
    using EntryRef = std::shared_ptr<const Entry>;
    // The group's (or every group's) entries in the stored sort, shared with
    // the lists made from it; its search texts are gathered on the first
    // search.
    struct Base {
        std::vector<EntryRef> entries;
        std::vector<const core::Snippet*> snippets;
        std::vector<core::Uuid> ids;
        std::vector<std::string_view> texts;
    };

    // Store notifications that arrive inside an operation are answered once,
    // when the operation ends.
    class Batch;

    void storeChanged(core::StoreChange change);
    void followStore();
    void reconcileSelection();
    void loadDraft();
    void setDraft(std::optional<core::Snippet> draft);
    void setPending(bool pending);
    void cancelCommitTask();
    void rebuildMatcher();
    void record(core::FlightKind kind, std::string_view message);
    void invalidateList();
    void invalidateBase();

    Base& baseList() const;
    EntryRef entryFor(const core::Snippet& snippet) const;
    // Positions into the base of the list's rows; none when it is the whole
    // base.
    const std::vector<std::uint32_t>* listPositions() const;

    // Deletion and its undo; each answers what the undo stack needs to go on.
    std::string deletionName(const Deletion& deletion) const;
    std::optional<std::vector<RemovedSnippet>> removeSnippets(const std::vector<core::Uuid>& ids, std::string& name);
    std::optional<core::SnippetGroup> removeGroup(const core::Uuid& id, std::string& name);
    std::vector<core::Uuid> restoreSnippets(std::vector<RemovedSnippet> records);
    bool restoreGroup(const core::SnippetGroup& group);

    core::SnippetStore& m_store;
    core::FlightRecorder& m_recorder;
    core::Scheduler& m_scheduler;
    const core::Clock& m_clock;
    ExpansionLink& m_expansion;

    int m_filterFocusRequest = 0;
    std::optional<core::Uuid> m_groupID;
    std::optional<core::Uuid> m_focusLabelOf;
    std::optional<core::Uuid> m_snippetID;
    std::set<core::Uuid> m_selection;
    std::string m_search;
    std::optional<EditorSheet> m_sheet;
    std::optional<core::Snippet> m_draft;
    bool m_pending = false;
    core::TaskHandle m_commitTask;
    std::chrono::milliseconds m_commitDelay = defaultCommitDelay;
    // Which of the draft's fields the user edited since the last commit.
    std::uint8_t m_edited = 0;

    std::unique_ptr<QUndoStack> m_undo;
    int m_batchDepth = 0;
    bool m_storeChangedInBatch = false;
    core::Subscription m_storeSubscription;
    // The commit task checks it after its wait: the model may be gone.
    core::LifetimeGuard m_guard;

    // Caches of the derived lists. Entries outlive a library change when
    // their snippet did not change, and with them their search fields.
    mutable std::unordered_map<core::Uuid, EntryRef> m_entries;
    // The group (or every group) sorted; gone with any change of the
    // library, the group or the settings.
    mutable std::shared_ptr<Base> m_base;
    mutable SnippetOrder m_order;
    // The list, and the base positions the current search accepts, with the
    // lower-cased query they were filtered with: a longer query that
    // contains it only needs to look at these.
    mutable std::optional<SnippetList> m_list;
    mutable std::optional<std::vector<std::uint32_t>> m_filtered;
    mutable std::string m_filteredQuery;
    mutable std::optional<ConflictTextMap> m_conflictTexts;
    mutable std::vector<matcher::Conflict> m_conflictTextsFrom;
};

} // namespace typlark::app
