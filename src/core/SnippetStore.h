// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "AtomicFile.h"
#include "BuiltInPacks.h"
#include "Clock.h"
#include "Date.h"
#include "FindReplace.h"
#include "LibraryLock.h"
#include "Result.h"
#include "Scheduler.h"
#include "Settings.h"
#include "Signal.h"
#include "SnippetGroup.h"
#include "SnippetPlaces.h"
#include "SortSpec.h"
#include "StoreError.h"
#include "StoreLayout.h"
#include "Uuid.h"
#include "VersionStore.h"

namespace typlark::core {

// A group file someone else changed since this store read or wrote it: the
// outside version was set aside under a new name before the store's own
// version was written.
struct OutsideChange {
    std::filesystem::path file;
    std::filesystem::path setAside;
    std::string message() const;
    bool operator==(const OutsideChange&) const = default;
};

// What a change notification is about.
enum class StoreChange {
    groups, // groups or snippets
    settings,
    state, // isFirstLaunch, loadErrors, lastSaveError
};

// A library file the last load() could not use, with the reason.
struct LoadError {
    std::filesystem::path file;
    StoreError error;
    bool operator==(const LoadError&) const = default;
};

// The library in memory: the groups and the settings. The only writer of
// the group and settings files. Changes mark their group or the settings
// dirty and restart a debounced save; flush() writes at once.
//
// Main-thread only, no locks: the debounced save runs through the
// Scheduler, on the same thread as every other call.
class SnippetStore {
public:
    using GroupIDs = std::vector<Uuid>;
    // Abbreviation to the digests of sample texts earlier versions shipped.
    using RetiredHashes = std::map<std::string, std::set<std::string>, std::less<>>;

    SnippetStore(StoreLayout layout, std::chrono::milliseconds debounce, Scheduler& scheduler, const Clock& clock);
    ~SnippetStore();
    SnippetStore(const SnippetStore&) = delete;
    SnippetStore& operator=(const SnippetStore&) = delete;

    // -- State ---------------------------------------------------------------
    const StoreLayout& layout() const { return m_layout; }
    const VersionStore& versions() const { return m_versions; }
    // Storage order.
    const std::vector<SnippetGroup>& groups() const { return m_groups; }
    const Settings& settings() const { return m_settings; }
    bool isFirstLaunch() const { return m_isFirstLaunch; }
    const std::vector<LoadError>& loadErrors() const { return m_loadErrors; }
    const std::optional<StoreError>& lastSaveError() const { return m_lastSaveError; }
    // True when settings.json exists but the last load could not read it: the
    // file is then left alone until the user changes a setting.
    bool settingsUnreadable() const { return m_settingsUnreadable; }
    bool hasPendingChanges() const;
    // Changes a save could not write: they exist only in memory.
    bool hasUnsavedFailure() const { return m_lastSaveError.has_value() && hasPendingChanges(); }
    // The file the group was loaded from or last written to.
    std::optional<std::filesystem::path> fileOf(const Uuid& groupID) const;
    // Outside changes set aside since the last load, oldest first.
    const std::vector<OutsideChange>& outsideChanges() const { return m_outsideChanges; }
    std::chrono::milliseconds debounce() const { return m_debounce; }
    // Goes up with every change of the groups or the settings except a
    // recorded expansion (a use count and its date), so a reader can tell
    // that nothing it reads changed without comparing the library.
    std::uint64_t editGeneration() const { return m_editGeneration; }

    // Which groups a flush wrote (in the order written) and which it moved
    // out of the groups folder, to any number of listeners (the matcher,
    // the editor, settings panes, sync …). Published synchronously inside
    // flush(), removed first.
    Signal<const GroupIDs&> saved;
    Signal<const GroupIDs&> removed;
    // Published after every change of the state above.
    Signal<StoreChange> changed;

    // -- Loading and saving (SnippetStore.cpp) -------------------------------
    // Locks the library folder (see LibraryLock), finishes an interrupted
    // restore, then reads the folder. Fails when the folder is locked by
    // another store or the groups folder cannot be made or listed; a file
    // that cannot be used goes to loadErrors and is left untouched on disk.
    Result<void, StoreError> load();
    // Adds the groups and saves at once when the library holds no group.
    Result<void, StoreError> seedIfEmpty(std::vector<SnippetGroup> groups);
    // Writes everything pending now. Does all it can and returns the first
    // error met. A group is written to the file it came from; a file changed
    // by someone else since is set aside first (see outsideChanges), and a
    // new group never takes the name of a file already there.
    Result<void, StoreError> flush();

    // -- Record operations (SnippetStoreRecords.cpp) -------------------------
    // Lookups act on the first match in storage order. They go through an id
    // index, so each costs the same whatever the size of the library.
    std::optional<SnippetGroup> group(const Uuid& groupID) const;
    std::optional<SnippetGroup> groupContaining(const Uuid& snippetID) const;
    std::optional<Snippet> snippet(const Uuid& snippetID) const;
    // The same lookups in place, copying nothing: valid until the library
    // next changes; nullptr when the id is unknown.
    const SnippetGroup* findGroup(const Uuid& groupID) const;
    const SnippetGroup* findGroupContaining(const Uuid& snippetID) const;
    const Snippet* findSnippet(const Uuid& snippetID) const;
    std::vector<Snippet> allSnippets() const;
    std::size_t snippetCount() const;
    bool isPendingRemoval(const Uuid& groupID) const;

    // Appends the group (also when one with its id exists) and unqueues its
    // removal; order 0 becomes one past the highest when groups exist.
    void add(SnippetGroup group);
    // Replaces the group with that id, stamping modifiedAt.
    void update(SnippetGroup group);
    // Puts a group received from sync in place (or appends it), as given,
    // and unqueues its removal.
    void replaceFromSync(SnippetGroup group);
    // Stores the group at a position the caller has just read.
    void setGroup(SnippetGroup group, std::size_t index);
    void rename(const Uuid& groupID, std::string name);
    // Queues the group's file for the trash at the next flush.
    void removeGroup(const Uuid& groupID);
    // Takes back a group whose file was never written (an import undone
    // after a failed save): it leaves the library without a trash copy.
    // False, changing nothing, when the group is unknown or its file exists.
    bool discardUnsaved(const Uuid& groupID);

    void add(Snippet snippet, const Uuid& groupID);
    // Replaces the stored snippet; a changed content, label, abbreviation or
    // notes stamps it and records the previous state as a version.
    void update(Snippet snippet, Date now);
    // Removes the snippet, recording its last state as a version.
    void removeSnippet(const Uuid& snippetID);
    // Removes the snippet and appends it to the end of the target group.
    void moveSnippet(const Uuid& snippetID, const Uuid& groupID);
    void recordExpansion(const Uuid& snippetID, Date at);

    // Stores the settings; an equal value changes nothing.
    void setSettings(Settings settings);
    // Changes the settings in place; saves when the result differs.
    void editSettings(const std::function<void(Settings&)>& edit);
    // For steps the application takes on its own (defaults, bookkeeping),
    // not the user: while settingsUnreadable() the change stays in memory
    // and the unreadable file is left as it is.
    void editSettingsAutomatically(const std::function<void(Settings&)>& edit);
    void setSort(SortSpec order, SortColumn column);

    // -- Editing (SnippetStoreEditing.cpp) -----------------------------------
    // Once per library: moves abbreviations that begin with the global
    // prefix onto it. Returns how many abbreviations lost the prefix.
    int migrateToGlobalPrefix();
    // By order, then lower-cased name; stable.
    std::vector<SnippetGroup> orderedGroups() const;
    // Positions in groups() in the order of orderedGroups(), copying nothing.
    std::vector<std::size_t> orderedGroupIndices() const;
    // Every tag once (first spelling met), in file-browser order.
    std::vector<std::string> allTags() const;
    SnippetGroup newGroup(std::string name);
    std::optional<Snippet> newSnippet(const Uuid& groupID, std::string label);
    std::optional<Snippet> duplicate(const Uuid& snippetID);
    void moveSnippets(const std::vector<Uuid>& snippetIDs, const Uuid& groupID);
    void removeSnippets(const std::vector<Uuid>& snippetIDs);
    void addTag(std::string_view tag, const std::vector<Uuid>& snippetIDs);
    void removeTag(std::string_view tag, const std::vector<Uuid>& snippetIDs);
    void reorderGroups(const std::vector<Uuid>& groupIDs);
    std::optional<SnippetGroup> installedPack(std::string_view packID) const;
    SnippetGroup install(const BuiltInPacks::Pack& pack);
    void removePack(std::string_view packID);
    int copyOut(std::string_view packID, const Uuid& groupID);
    int refreshRetiredSamples(const std::vector<SnippetGroup>& current, const RetiredHashes& retired);
    // Lower-case hexadecimal SHA-256 of the text's UTF-8 bytes.
    static std::string sha256(std::string_view text);

    // -- Find and replace (FindReplace.cpp) ----------------------------------
    // Fails with FindReplaceQuery::tooSlowSentence when a pattern runs into
    // the regular-expression limits on some field, or the whole search into
    // its budget: then no hit is given.
    Result<std::vector<FindReplaceHit>, std::string> findReplacePreview(const FindReplaceQuery& query,
                                                                        const FindReplaceLimits& limits = {}) const;
    // Copies of the groups a query searches, in order: for a search on
    // another thread (findReplaceSearch).
    std::vector<SnippetGroup> findReplaceGroups(const FindReplaceQuery& query) const;
    // Writes each hit whose field still holds the text the preview saw.
    FindReplaceResult applyFindReplace(const std::vector<FindReplaceHit>& hits);

private:
    void markDirty(const Uuid& groupID);
    void scheduleSave();
    void notify(StoreChange change)
    {
        if (change != StoreChange::state) {
            ++m_editGeneration;
        }
        changed.publish(change);
    }
    Date now() const { return m_clock.now(); }
    std::optional<std::size_t> indexOfGroup(const Uuid& groupID) const;
    // (group index, snippet index) of the first snippet with the id.
    std::optional<std::pair<std::size_t, std::size_t>> indexOfSnippet(const Uuid& snippetID) const;
    // Every change of m_groups goes through these, keeping the id index
    // equal to a scan in storage order.
    void appendGroup(SnippetGroup group);
    void replaceGroupAt(std::size_t index, SnippetGroup group);
    SnippetGroup takeGroupAt(std::size_t index);
    void appendSnippet(std::size_t groupIndex, Snippet snippet);
    Snippet takeSnippetAt(std::size_t groupIndex, std::size_t snippetIndex);
    void setGroups(std::vector<SnippetGroup> groups);
    void reindex();
    std::int64_t highestOrder() const;
    // One past the highest order, saturating.
    std::int64_t nextOrder() const;
    bool removeQueued(const SnippetGroup& group, Date at, StoreError& error);
    std::filesystem::path trashFile(const Uuid& groupID, Date at) const;
    Result<void, StoreError> ensureLocked();
    Result<void, StoreError> writeGroup(const SnippetGroup& group);
    std::filesystem::path freeGroupFile(const Uuid& groupID) const;

    // Where a group lives on disk and how the file looked when this store
    // last read or wrote it.
    struct GroupFile {
        std::filesystem::path path;
        std::optional<AtomicFile::Stamp> stamp;
    };

    StoreLayout m_layout;
    VersionStore m_versions;
    Scheduler& m_scheduler;
    const Clock& m_clock;
    std::chrono::milliseconds m_debounce;

    std::vector<SnippetGroup> m_groups;
    std::uint64_t m_editGeneration = 0;
    // Where the first group and the first snippet with each id are in
    // m_groups. While no id occurs twice, changes update it in place; a
    // change that removes or replaces a repeated id builds it again.
    std::unordered_map<Uuid, std::size_t> m_groupPlaces;
    SnippetPlaces m_snippetPlaces;
    bool m_idsRepeat = false;
    Settings m_settings;
    bool m_isFirstLaunch = false;
    bool m_settingsUnreadable = false;
    std::vector<LoadError> m_loadErrors;
    std::optional<StoreError> m_lastSaveError;

    std::optional<LibraryLock> m_lock;
    std::unordered_map<Uuid, GroupFile> m_groupFiles;
    // Further files holding a loaded group (not loaded): they go with it.
    std::unordered_map<Uuid, std::vector<std::filesystem::path>> m_duplicateFiles;
    std::vector<OutsideChange> m_outsideChanges;

    std::unordered_set<Uuid> m_dirtyGroups;
    std::vector<SnippetGroup> m_removedGroups;
    bool m_settingsDirty = false;
    TaskHandle m_saveTask;
};

} // namespace typlark::core
