// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/FolderNames.h"

#include "sync/FileStamp.h"

namespace typlark::sync::FolderNames {

namespace {

constexpr std::string_view json = ".json";
constexpr std::string_view removed = ".removed-";

} // namespace

// Anything unparsable comes back as the default entry, whose kind is ignored. Markers are tested
// first, so a marker is never taken for a group file. A marker's id is the text before its first
// dot. A group's id must be the whole stem before ".json", so any extra dotted part in the stem
// has to parse as part of the UUID.
Entry classify(std::string_view name)
{
    // Hidden names cover atomic writes' temporary files and cloud-drive
    // placeholders (".<name>.icloud").
    if (name.empty() || name.front() == '.' || !name.ends_with(json)) {
        return {};
    }
    if (name.find(removed) != std::string_view::npos) {
        if (const auto id = core::Uuid::fromString(name.substr(0, name.find('.')))) {
            return {Entry::Kind::removal, *id};
        }
        return {};
    }
    if (const auto id = core::Uuid::fromString(name.substr(0, name.size() - json.size()))) {
        return {Entry::Kind::group, *id};
    }
    return {};
}

std::string groupFile(const core::Uuid& id)
{
    return id.toString() + std::string(json);
}

std::string removalMarker(const core::Uuid& id, core::Date at)
{
    // The stamp makes each marker's name depend on the time of the removal.
    return id.toString() + std::string(removed) + fileStamp(at) + std::string(json);
}

} // namespace typlark::sync::FolderNames
