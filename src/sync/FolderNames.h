// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "core/Date.h"
#include "core/Uuid.h"

// The names in a sync folder's "groups": "<UUID>.json" is a group's file,
// "<UUID>.removed-<stamp>.json" the marker a removal leaves; everything else
// (hidden names, temporary files, cloud-drive placeholders, other
// extensions) is ignored.
namespace typlark::sync::FolderNames {

struct Entry {
    enum class Kind { ignored, group, removal };
    Kind kind = Kind::ignored;
    core::Uuid id;

    bool operator==(const Entry&) const = default;
};

Entry classify(std::string_view name);

std::string groupFile(const core::Uuid& id);
std::string removalMarker(const core::Uuid& id, core::Date at);

} // namespace typlark::sync::FolderNames
