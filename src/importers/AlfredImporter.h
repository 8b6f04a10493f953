// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "Importer.h"
#include "LeftOut.h"

namespace typlark::importers {

// An Alfred snippet collection (a zip archive of JSON files, read in memory
// and never unpacked to disk) or a JSON file of Alfred or Raycast snippets.
class AlfredImporter final : public Importer {
public:
    static constexpr std::string_view name = "Alfred or Raycast";

    std::string_view formatName() const override { return name; }
    std::vector<std::string_view> fileExtensions() const override { return {"alfredsnippets", "json"}; }
    bool canImport(const std::filesystem::path& url) const override;
    PlanResult plan(const std::filesystem::path& url) const override;

    // A .json file whose first 4000 bytes look like Alfred or Raycast
    // snippets.
    static bool recognises(const std::filesystem::path& url);
    // The snippets of a decoded JSON value, in order (a walk of at most
    // 100,000 values).
    static std::vector<core::Snippet> snippets(const nlohmann::json& value);
    // The same, counting the entries left out (a text that is not text).
    static std::vector<core::Snippet> snippets(const nlohmann::json& value, LeftOut& leftOut);

    static PlanResult planFromJSON(std::string_view data, const std::string& fileName);
    static PlanResult planFromArchive(std::string_view data, const std::string& fileName);
};

} // namespace typlark::importers
