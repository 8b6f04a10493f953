// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <vector>

#include "Importer.h"

namespace typlark::importers {

// The readers in the order they are asked: the first that takes a file or
// folder reads it, and no other is tried when it fails.
struct Importers {
    static const std::vector<const Importer*>& all();
    // Null when no reader takes the URL.
    static const Importer* importer(const std::filesystem::path& url);
    // The chosen reader's plan or error; `notThisFormat` when none takes it.
    static PlanResult plan(const std::filesystem::path& url);
};

} // namespace typlark::importers
