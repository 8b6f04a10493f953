// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "ImportPlan.h"
#include "core/BackupManager.h"
#include "core/Result.h"
#include "core/SnippetStore.h"
#include "core/StoreError.h"

namespace typlark::importers {

// Why applying a plan failed: the backup taken first, or a flush.
class ApplyError {
public:
    ApplyError() = default;
    ApplyError(core::StoreError error)
        : m_error(std::move(error))
    {
    }
    ApplyError(core::BackupError error)
        : m_error(std::move(error))
    {
    }

    const core::StoreError* storeError() const { return std::get_if<core::StoreError>(&m_error); }
    const core::BackupError* backupError() const { return std::get_if<core::BackupError>(&m_error); }
    std::string message() const;

    bool operator==(const ApplyError&) const = default;

private:
    std::variant<core::StoreError, core::BackupError> m_error;
};

// Adds a plan to the library after a backup: skips what the library holds
// already, tags doubtful and duplicate abbreviations, merges groups whose
// names are taken. On the GUI thread, like the store.
struct ImportApplier {
    static constexpr std::string_view duplicateTag = "duplicate";
    static constexpr std::string_view reviewTag = "review";

    // With backups null no backup is taken (and the store is not flushed
    // first). When the final flush fails the import is taken back out of
    // the library before the error is returned.
    static core::Result<ImportOutcome, ApplyError> apply(ImportPlan plan, core::SnippetStore& store,
                                                         const core::BackupManager* backups,
                                                         const std::string& appVersion);
};

} // namespace typlark::importers
