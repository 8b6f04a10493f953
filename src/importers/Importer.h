// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "ImportError.h"
#include "ImportPlan.h"
#include "core/Result.h"

namespace typlark::importers {

using PlanResult = core::Result<ImportPlan, ImportError>;

// One reader of another expander's files. Readers keep no state, so one
// instance serves every call, on any thread.
class Importer {
public:
    virtual ~Importer() = default;

    // The format's display name, put in the plan's format.
    virtual std::string_view formatName() const = 0;
    // The lower-case extensions the reader reads.
    virtual std::vector<std::string_view> fileExtensions() const = 0;
    // Whether this reader takes the file or folder.
    virtual bool canImport(const std::filesystem::path& url) const = 0;
    // Reads the file or folder into a plan.
    virtual PlanResult plan(const std::filesystem::path& url) const = 0;
};

} // namespace typlark::importers
