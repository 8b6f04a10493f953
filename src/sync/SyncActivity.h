// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "core/Date.h"

namespace typlark::sync {

// What a library engine is doing, as it tells its owner.
struct SyncActivity {
    enum class Kind {
        working, // an exchange is in progress
        synced, // the last exchange completed at `date`
        failed, // the last exchange failed; `message` says so to the user
    };

    Kind kind = Kind::working;
    core::Date date{};
    std::string message;

    static SyncActivity working() { return {}; }
    static SyncActivity synced(core::Date at) { return {Kind::synced, at, {}}; }
    static SyncActivity failed(std::string text) { return {Kind::failed, {}, std::move(text)}; }

    bool operator==(const SyncActivity&) const = default;
};

} // namespace typlark::sync
