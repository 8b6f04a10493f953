// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

#include "Importer.h"

namespace typlark::importers {

// TextExpander's group and settings files (XML or binary property lists), a
// folder of group files, and its CSV and JSON exports.
class TextExpanderImporter final : public Importer {
public:
    static constexpr std::string_view name = "TextExpander";

    std::string_view formatName() const override { return name; }
    std::vector<std::string_view> fileExtensions() const override;
    // By extension; a .json file the Alfred or Raycast reader recognises is
    // left to it.
    bool canImport(const std::filesystem::path& url) const override;
    PlanResult plan(const std::filesystem::path& url) const override;

    static PlanResult planFromPlist(std::string_view data, const std::string& source);
    static PlanResult planFromCSV(std::string_view data, const std::string& source);
    static PlanResult planFromJSON(std::string_view data, const std::string& source);
};

} // namespace typlark::importers
