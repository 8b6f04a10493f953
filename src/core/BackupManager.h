// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "Date.h"
#include "Result.h"
#include "StoreError.h"
#include "StoreLayout.h"

namespace typlark::core {

// Why a backup could not be taken or restored, with the sentence shown to
// the user. A restore either puts the backup in place or leaves the library
// as it was; the sentence says which.
class BackupError {
public:
    enum class Code {
        snapshotFailed, // nothing in the library was touched
        backupMissing, // the backup to restore is gone; library unchanged
        restoreFailed, // the restore was undone; library unchanged
        restoreIncomplete, // the restore could not be undone
    };

    BackupError() = default;
    BackupError(Code code, std::string reason, std::string backupName = {}, std::string safetyName = {})
        : m_code(code)
        , m_reason(std::move(reason))
        , m_backupName(std::move(backupName))
        , m_safetyName(std::move(safetyName))
    {
    }

    Code code() const { return m_code; }
    // What went wrong, in a few words ("could not copy groups: No space left on device").
    const std::string& reason() const { return m_reason; }
    const std::string& backupName() const { return m_backupName; }
    // The backup taken just before the restore, when there is one.
    const std::string& safetyName() const { return m_safetyName; }

    std::string message() const;

    bool operator==(const BackupError&) const = default;

private:
    Code m_code = Code::snapshotFailed;
    std::string m_reason;
    std::string m_backupName;
    std::string m_safetyName;
};

// Whole-library snapshots in backups/<yyyy-MM-dd-HHmm>[-n]/: copies of the
// settings file, the groups and the version history, with a manifest. A
// snapshot is assembled in a hidden staging folder and moved into place in
// one step, so a listed backup is always complete. Synchronous file work on
// the caller's thread; the caller flushes the store before a restore and
// reloads it afterwards.
struct BackupManager {
    struct Backup {
        std::filesystem::path directory;
        Date createdAt{}; // the manifest's, else the minute of the folder name
        std::string reason; // the manifest's, else empty

        std::string name() const { return directory.filename().string(); }
        bool operator==(const Backup&) const = default;
    };

    struct Manifest {
        Date createdAt{};
        std::string reason; // "daily", "before-restore" or a caller's text
        std::string appVersion;
        // Regular files copied per item ("groups", "settings.json",
        // "versions"); absent in backups made before it was written.
        std::optional<std::map<std::string, std::int64_t>> fileCounts;

        bool operator==(const Manifest&) const = default;
    };

    // Moves a file or folder to a path that must not exist yet; copies a file
    // or a folder recursively. Replaceable so tests can fail a step.
    using Move = std::function<Result<void, StoreError>(const std::filesystem::path&, const std::filesystem::path&)>;
    using Copy = std::function<std::error_code(const std::filesystem::path&, const std::filesystem::path&)>;

    explicit BackupManager(StoreLayout layout);

    StoreLayout layout;
    std::int64_t retentionDays = 30;
    // The sweep keeps at least this many backups made with a sane clock.
    std::size_t keepAtLeast = 3;
    std::function<Date()> now;
    Move move;
    Copy copy;
    // Told each step of a restore as it is done ("copied", "moved aside
    // groups", "put groups in place", "swapped", "cleaned up"). Tests throw
    // from it to stop a restore where a crash would.
    std::function<void(std::string_view step)> afterRestoreStep;

    // Copies a file or folder, following symbolic links (a library's groups
    // folder may be one) and copying only regular files and folders, with
    // their modification times; everything copied is on disk on return.
    static std::error_code copyTree(const std::filesystem::path& from, const std::filesystem::path& to);
    // The regular files under a path, following links as copyTree does.
    static std::int64_t countFiles(const std::filesystem::path& path);

    // Rolls back a restore that a crash cut short (or finishes one that had
    // swapped everything) from the journal it left in the library folder.
    // True when there was one. Run before anything reads the library.
    static bool recoverInterruptedRestore(const StoreLayout& layout);
    static constexpr const char* journalName = ".restore-journal.json";

    Result<Backup, BackupError> snapshot(const std::string& reason, const std::string& appVersion) const;
    // A "daily" snapshot unless a backup of any reason was taken today. A
    // backup dated in the future (made while the clock was ahead) counts as
    // made now: its manifest is re-dated so it ages from today.
    Result<std::optional<Backup>, BackupError> snapshotIfNeeded(const std::string& appVersion) const;
    // Newest first; an unreadable backups folder lists nothing.
    std::vector<Backup> backups() const;
    // Deletes backups older than retentionDays once keepAtLeast newer ones
    // made with a sane clock lie within the retention; returns the deleted
    // ones. A backup dated after now is re-dated now first (see
    // snapshotIfNeeded), so a clock that was ahead neither sweeps real
    // backups away nor leaves a "newest" backup from the future behind.
    std::vector<Backup> sweep() const;
    // Takes a "before-restore" snapshot, then puts the backup's copies in
    // place of the live items (a live item the backup lacks is removed; a
    // live item that is a link keeps its link, the folder it points to is
    // swapped). A journal in the library folder makes a crash at any step
    // recoverable (recoverInterruptedRestore). Fails, changing nothing, when
    // the backup holds fewer files than its manifest lists. Returns the
    // safety snapshot.
    Result<Backup, BackupError> restore(const Backup& backup, const std::string& appVersion) const;

    // Folder name of an instant in the local time zone: "2025-03-05-1407".
    static std::string directoryName(Date date);
    // The minute named by the first 15 characters; any suffix is ignored.
    static std::optional<Date> dateFromDirectoryName(std::string_view name);

    static std::string encodeManifest(const Manifest& manifest);
    static std::optional<Manifest> decodeManifest(std::string_view bytes);
};

} // namespace typlark::core
