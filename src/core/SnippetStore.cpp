// SPDX-License-Identifier: GPL-3.0-or-later
#include "SnippetStore.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "AtomicFile.h"
#include "BackupManager.h"
#include "Document.h"
#include "JSONListEncoding.h"
#include "Schema.h"
#include "WorkerThreads.h"

namespace typlark::core {

namespace {

// "2025-03-14T09-26-53": UTC, whole seconds, no zone, ":" as "-".
std::string trashStamp(Date at)
{
    std::string text = iso8601(at);
    if (!text.empty() && text.back() == 'Z') {
        text.pop_back();
    }
    std::replace(text.begin(), text.end(), ':', '-');
    return text;
}

struct LoadedGroup {
    SnippetGroup group;
    std::filesystem::path file;
    std::optional<AtomicFile::Stamp> stamp;
};

struct GroupDocument {
    Result<Document<SnippetGroup>, StoreError> document;
    // Taken before reading: a change while reading then shows at the next
    // save instead of passing unseen.
    std::optional<AtomicFile::Stamp> stamp;
};

GroupDocument readGroupFile(const std::filesystem::path& file)
{
    auto stamp = AtomicFile::stamp(file);
    auto bytes = AtomicFile::readRegular(file);
    if (!bytes) {
        return {bytes.error(), stamp};
    }
    return {Schema::decode<SnippetGroup>(*bytes, Schema::FileKind::group, file), stamp};
}

// "2025-03-14T09-26-53" for names of files set aside.
std::string fileStamp(Date at);

// Reading and decoding dominate a load and touch no shared state, so large
// libraries spread the files over a few threads; the results come back in
// file order and are merged on the calling thread as before.
std::vector<GroupDocument> readGroupFiles(const std::vector<std::filesystem::path>& files)
{
    std::vector<std::optional<GroupDocument>> parsed(files.size());
    auto readFrom = [&](std::atomic<std::size_t>& next) {
        for (std::size_t i = next++; i < files.size(); i = next++) {
            parsed[i].emplace(readGroupFile(files[i]));
        }
    };
    std::atomic<std::size_t> next{0};
    const std::size_t threads = std::min<std::size_t>(
        {4, std::max(1u, std::thread::hardware_concurrency()), files.size() / 16 + 1});
    WorkerThreads workers;
    for (std::size_t t = 1; t < threads; ++t) {
        workers.start([&] { readFrom(next); });
    }
    readFrom(next);
    workers.joinAll();
    std::vector<GroupDocument> documents;
    documents.reserve(files.size());
    for (auto& slot : parsed) {
        documents.push_back(std::move(*slot));
    }
    return documents;
}

std::string fileStamp(Date at)
{
    return trashStamp(at);
}

// A group's file as its document encodes it, the snippets written one at a
// time: a large group (an import of a big table) is never held whole as
// JSON beside itself.
std::string groupFileText(const SnippetGroup& group)
{
    const auto envelope = Document<SnippetGroup>(Schema::current, group.withoutSnippets()).toJson();
    return JSONCoding::encodeWithList(envelope, {"payload", "snippets"}, group.snippets.size(),
                                      [&group](std::size_t i) { return group.snippets[i].toJson(); });
}

} // namespace

std::string OutsideChange::message() const
{
    return file.filename().string() + " was changed outside Typlark; that version was kept as "
        + setAside.filename().string() + " before your change was saved.";
}

SnippetStore::SnippetStore(StoreLayout layout, std::chrono::milliseconds debounce, Scheduler& scheduler,
                           const Clock& clock)
    : m_layout(std::move(layout))
    , m_versions(m_layout)
    , m_scheduler(scheduler)
    , m_clock(clock)
    , m_debounce(debounce)
{
}

SnippetStore::~SnippetStore()
{
    // A pending save ends without effect once the store is gone.
    m_saveTask.cancel();
}

bool SnippetStore::hasPendingChanges() const
{
    return !m_dirtyGroups.empty() || !m_removedGroups.empty() || m_settingsDirty;
}

void SnippetStore::markDirty(const Uuid& groupID)
{
    m_dirtyGroups.insert(groupID);
    scheduleSave();
}

void SnippetStore::scheduleSave()
{
    m_saveTask.cancel();
    m_saveTask = m_scheduler.schedule(m_debounce, [this] {
        // flush() records its own error in lastSaveError.
        (void)flush();
    });
}

Result<void, StoreError> SnippetStore::load()
{
    m_loadErrors.clear();

    if (auto made = AtomicFile::createFolder(m_layout.root()); !made) {
        notify(StoreChange::state);
        return made.error();
    }
    if (auto locked = ensureLocked(); !locked) {
        notify(StoreChange::state);
        return locked.error();
    }
    // Before anything reads the folder: a restore cut short by a crash
    // leaves the library half swapped.
    BackupManager::recoverInterruptedRestore(m_layout);

    std::error_code ec;
    const bool groupsExisted = std::filesystem::exists(m_layout.groupsDirectory(), ec);
    const bool settingsExisted = std::filesystem::exists(m_layout.settingsFile(), ec);
    m_isFirstLaunch = !groupsExisted && !settingsExisted;

    if (auto made = AtomicFile::createFolder(m_layout.groupsDirectory()); !made) {
        notify(StoreChange::state);
        return made.error();
    }
    AtomicFile::sweepTemporaryFiles(m_layout.root());
    AtomicFile::sweepTemporaryFiles(m_layout.groupsDirectory());

    if (settingsExisted) {
        auto document = Schema::read<Settings>(m_layout.settingsFile(), Schema::FileKind::settings);
        if (document) {
            setSettings(std::move(document).value().payload);
            m_settingsDirty = false;
            m_settingsUnreadable = false;
        } else {
            // Keep the file as it is: it may be from a newer version or
            // mendable by hand. Only a change of a setting replaces it.
            m_loadErrors.push_back({m_layout.settingsFile(), document.error()});
            m_settingsUnreadable = true;
            // Whether this library's abbreviations were already moved onto
            // the global prefix is unknown now. Running that move twice
            // strips prefixes from triggers; not running it loses nothing, so
            // take it as done (in memory only: the file stays as it is).
            if (!m_settings.libraryPrefixMigrated) {
                m_settings.libraryPrefixMigrated = true;
                notify(StoreChange::settings);
            }
        }
    } else {
        m_settingsDirty = true;
        m_settingsUnreadable = false;
    }

    // Earlier versions left the library to the umask: readable by every
    // local user. A sync folder the user put inside is theirs to share.
    {
        std::vector<std::filesystem::path> shared;
        if (!m_settings.sync.folderPath.empty()) {
            shared.emplace_back(m_settings.sync.folderPath);
        }
        m_layout.makePrivate(shared);
    }

    std::vector<std::filesystem::path> files;
    {
        std::filesystem::directory_iterator it(m_layout.groupsDirectory(), ec);
        for (const auto end = std::filesystem::directory_iterator(); !ec && it != end; it.increment(ec)) {
            files.push_back(it->path());
        }
        if (ec) {
            notify(StoreChange::state);
            return StoreError::listFailed(m_layout.groupsDirectory(), ec.value());
        }
    }
    // Listing order is the file system's; sorting makes which of two files
    // with the same group wins the same on every start.
    std::sort(files.begin(), files.end());

    std::erase_if(files, [](const std::filesystem::path& file) {
        return file.extension() != ".json" || file.filename().string().starts_with('.');
    });
    auto documents = readGroupFiles(files);

    m_duplicateFiles.clear();
    m_outsideChanges.clear();
    std::vector<LoadedGroup> loaded;
    std::unordered_map<Uuid, std::size_t> byID;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& file = files[i];
        auto& [document, stamp] = documents[i];
        if (!document) {
            m_loadErrors.push_back({file, document.error()});
            continue;
        }
        SnippetGroup group = std::move(document).value().payload;
        const auto existing = byID.find(group.id);
        if (existing == byID.end()) {
            byID.emplace(group.id, loaded.size());
            loaded.push_back({std::move(group), file, stamp});
            continue;
        }
        // Two files hold one group. Loading both would have the next flush
        // write one over the other; keep one and leave both files alone.
        // The group's own file wins, so flushes keep writing to it.
        LoadedGroup& kept = loaded[existing->second];
        const auto own = m_layout.groupFile(group.id);
        if (file == own && kept.file != own) {
            m_loadErrors.push_back({kept.file, StoreError::duplicateGroup(kept.file, file)});
            m_duplicateFiles[group.id].push_back(kept.file);
            kept = {std::move(group), file, stamp};
        } else {
            m_loadErrors.push_back({file, StoreError::duplicateGroup(file, kept.file)});
            m_duplicateFiles[group.id].push_back(file);
        }
    }

    std::vector<SnippetGroup> groups;
    groups.reserve(loaded.size());
    m_groupFiles.clear();
    for (auto& entry : loaded) {
        m_groupFiles[entry.group.id] = {entry.file, entry.stamp};
        groups.push_back(std::move(entry.group));
    }
    // By order, then by name compared as Unicode scalar values (UTF-8 bytes
    // order the same way).
    std::stable_sort(groups.begin(), groups.end(), [](const SnippetGroup& a, const SnippetGroup& b) {
        if (a.order != b.order) {
            return a.order < b.order;
        }
        return a.name < b.name;
    });
    setGroups(std::move(groups));
    m_dirtyGroups.clear();
    m_removedGroups.clear();
    notify(StoreChange::groups);
    notify(StoreChange::state);
    return {};
}

Result<void, StoreError> SnippetStore::seedIfEmpty(std::vector<SnippetGroup> groups)
{
    if (!m_groups.empty()) {
        return {};
    }
    for (auto& group : groups) {
        add(std::move(group));
    }
    editSettings([](Settings& settings) { settings.libraryPrefixMigrated = true; });
    return flush();
}

std::filesystem::path SnippetStore::trashFile(const Uuid& groupID, Date at) const
{
    return m_layout.trashDirectory() / (groupID.toString() + "-" + trashStamp(at) + ".json");
}

bool SnippetStore::removeQueued(const SnippetGroup& group, Date at, StoreError& error)
{
    if (auto made = AtomicFile::createFolder(m_layout.trashDirectory()); !made) {
        error = made.error();
        return false;
    }
    // Never replace an earlier trash file of the same name.
    auto toTrash = [&](const std::filesystem::path& from) {
        const auto base = trashFile(group.id, at);
        Result<void, StoreError> moved = AtomicFile::renameNoReplace(from, base);
        for (int n = 2; !moved && moved.error().errorNumber() == EEXIST && n < 100; ++n) {
            moved = AtomicFile::renameNoReplace(
                from, base.parent_path() / (base.stem().string() + "-" + std::to_string(n) + ".json"));
        }
        return moved;
    };

    // The group's own file and every further copy of it: a copy left behind
    // would bring the group back at the next start.
    std::vector<std::filesystem::path> files;
    if (const auto known = m_groupFiles.find(group.id); known != m_groupFiles.end()) {
        files.push_back(known->second.path);
    }
    if (const auto copies = m_duplicateFiles.find(group.id); copies != m_duplicateFiles.end()) {
        files.insert(files.end(), copies->second.begin(), copies->second.end());
    }
    bool movedAny = false;
    for (const auto& file : files) {
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) {
            continue;
        }
        if (auto moved = toTrash(file); !moved) {
            error = moved.error();
            return false;
        }
        movedAny = true;
    }
    m_groupFiles.erase(group.id);
    m_duplicateFiles.erase(group.id);
    if (movedAny) {
        return true;
    }
    // Never written: the trash keeps the record itself.
    const auto target = trashFile(group.id, at);
    const Document<SnippetGroup> document(Schema::current, group);
    auto staged = AtomicFile::writeTemporary(document.encode(), target);
    if (!staged) {
        error = staged.error();
        return false;
    }
    if (auto moved = toTrash(*staged); !moved) {
        std::error_code ec;
        std::filesystem::remove(*staged, ec);
        error = moved.error();
        return false;
    }
    return true;
}

std::optional<std::filesystem::path> SnippetStore::fileOf(const Uuid& groupID) const
{
    if (const auto known = m_groupFiles.find(groupID); known != m_groupFiles.end()) {
        return known->second.path;
    }
    return std::nullopt;
}

Result<void, StoreError> SnippetStore::ensureLocked()
{
    if (m_lock) {
        return {};
    }
    if (auto made = AtomicFile::createFolder(m_layout.root()); !made) {
        return made.error();
    }
    auto lock = LibraryLock::acquire(m_layout.root());
    if (!lock) {
        return lock.error();
    }
    m_lock.emplace(std::move(lock).value());
    return {};
}

std::filesystem::path SnippetStore::freeGroupFile(const Uuid& groupID) const
{
    // A file already there holds another group, or one this store could
    // not read: either way it is not this store's to replace.
    auto taken = [this](const std::filesystem::path& file) {
        std::error_code ec;
        if (std::filesystem::exists(std::filesystem::symlink_status(file, ec))) {
            return true;
        }
        return std::any_of(m_groupFiles.begin(), m_groupFiles.end(),
                           [&](const auto& entry) { return entry.second.path == file; });
    };
    auto file = m_layout.groupFile(groupID);
    for (int n = 2; taken(file); ++n) {
        file = m_layout.groupsDirectory() / (groupID.toString() + "-" + std::to_string(n) + ".json");
    }
    return file;
}

Result<void, StoreError> SnippetStore::writeGroup(const SnippetGroup& group)
{
    auto known = m_groupFiles.find(group.id);
    std::filesystem::path file;
    if (known == m_groupFiles.end()) {
        file = freeGroupFile(group.id);
    } else {
        file = known->second.path;
        const auto current = AtomicFile::stamp(file);
        if (current && current != known->second.stamp) {
            // Someone else wrote the file since: keep their version beside
            // it under a name the loader passes over.
            const auto target = AtomicFile::writeTarget(file);
            const auto aside = target.parent_path() / (target.filename().string() + ".outside-" + fileStamp(now()));
            if (auto moved = AtomicFile::renameNoReplace(target, aside); !moved) {
                return moved.error();
            }
            m_outsideChanges.push_back({file, aside});
        }
    }
    if (auto written = AtomicFile::write(groupFileText(group), file); !written) {
        return written.error();
    }
    m_groupFiles[group.id] = {file, AtomicFile::stamp(file)};
    return {};
}

Result<void, StoreError> SnippetStore::flush()
{
    m_saveTask.cancel();
    m_saveTask = TaskHandle();

    // Without the lock another store may be writing this library: write
    // nothing, keep everything pending.
    if (auto locked = ensureLocked(); !locked) {
        m_lastSaveError = locked.error();
        notify(StoreChange::state);
        return locked.error();
    }

    std::optional<StoreError> firstError;
    auto keep = [&](const StoreError& error) {
        if (!firstError) {
            firstError = error;
        }
    };

    GroupIDs saved;
    for (const auto& group : m_groups) {
        if (!m_dirtyGroups.contains(group.id)) {
            continue;
        }
        if (auto written = writeGroup(group); !written) {
            keep(written.error());
            continue;
        }
        m_dirtyGroups.erase(group.id);
        saved.push_back(group.id);
    }

    GroupIDs removed;
    if (!m_removedGroups.empty()) {
        const Date at = now();
        std::vector<SnippetGroup> stillQueued;
        for (auto& group : m_removedGroups) {
            StoreError error;
            if (removeQueued(group, at, error)) {
                removed.push_back(group.id);
            } else {
                // Not in the trash: stays queued for the next flush and is
                // not reported as gone.
                keep(error);
                stillQueued.push_back(std::move(group));
            }
        }
        m_removedGroups = std::move(stillQueued);
    }

    if (m_settingsDirty) {
        const Document<Settings> document(Schema::current, m_settings);
        if (auto written = AtomicFile::write(document.encode(), m_layout.settingsFile()); written) {
            m_settingsDirty = false;
            m_settingsUnreadable = false;
        } else {
            keep(written.error());
        }
    }

    if (!removed.empty()) {
        this->removed.publish(removed);
    }
    if (!firstError) {
        m_lastSaveError.reset();
        this->saved.publish(saved);
        notify(StoreChange::state);
        return {};
    }
    // What did reach the disk must still reach sync and the matcher.
    if (!saved.empty()) {
        this->saved.publish(saved);
    }
    m_lastSaveError = firstError;
    notify(StoreChange::state);
    return *firstError;
}

} // namespace typlark::core
