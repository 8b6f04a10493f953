// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/Date.h"
#include "core/Snippet.h"
#include "core/Uuid.h"

namespace typlark::core {
class SampleLibrary;
class SnippetStore;
} // namespace typlark::core

namespace typlark::app {

// One sample snippet found in the library, still as the sample library
// wrote it, for the welcome window's samples step.
struct SampleStarter {
    // What the samples step deleted: the snippet as the library held it at
    // that moment, its group and its place there.
    struct Removal {
        core::Snippet snippet;
        core::Uuid groupID;
        std::size_t index = 0;
        bool operator==(const Removal&) const = default;
    };

    core::Snippet snippet;
    core::Uuid groupID;
    std::string groupName;
    // What the user types for it.
    std::string trigger;
    bool deleted = false;
    // Set while deleted from the samples step; none when the snippet was
    // already gone, so there is nothing to put back.
    std::optional<Removal> removal;

    const core::Uuid& id() const { return snippet.id; }
    bool operator==(const SampleStarter&) const = default;

    // The untouched "sig", "addr" and "ph" samples, at most one each, in
    // that order: of each, the first untouched copy in group order, where a
    // group's first snippet of that abbreviation decides for the group.
    static std::vector<SampleStarter> find(const core::SnippetStore& store, const core::SampleLibrary& samples,
                                           core::Date now);
    // Every untouched copy of the other samples, in group and snippet order;
    // a sample kept in two groups is listed twice.
    static std::vector<SampleStarter> findRest(const core::SnippetStore& store, const core::SampleLibrary& samples,
                                               core::Date now);
};

} // namespace typlark::app
