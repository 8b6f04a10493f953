// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <utility>

#include "core/Result.h"
#include "core/StoreError.h"

namespace typlark::sync {

// Why a sync operation failed, as the sentence shown to the user.
class SyncError {
public:
    SyncError() = default;
    explicit SyncError(std::string message)
        : m_message(std::move(message))
    {
    }
    static SyncError from(const core::StoreError& error) { return SyncError(error.message()); }

    const std::string& message() const { return m_message; }

    bool operator==(const SyncError&) const = default;

private:
    std::string m_message;
};

using SyncResult = core::Result<void, SyncError>;

} // namespace typlark::sync
