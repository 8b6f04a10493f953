// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include "core/Snippet.h"
#include "core/Uuid.h"

namespace typlark::sync {

// One snippet that differs between this computer and the other side.
struct SyncConflict {
    core::Uuid snippetID;
    core::Snippet local;
    core::Snippet remote;

    bool operator==(const SyncConflict&) const = default;
};

} // namespace typlark::sync
