// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

#include "Importer.h"

namespace typlark::importers {

// A table of snippets: abbreviation, content and an optional label, comma-
// separated for .csv and tab-separated otherwise.
class CSVImporter final : public Importer {
public:
    static constexpr std::string_view name = "CSV";

    std::string_view formatName() const override { return name; }
    std::vector<std::string_view> fileExtensions() const override { return {"csv", "tsv", "txt"}; }
    bool canImport(const std::filesystem::path& url) const override;
    PlanResult plan(const std::filesystem::path& url) const override;

    static PlanResult planFromText(std::string_view data, const std::string& fileName, char separator);
};

} // namespace typlark::importers
