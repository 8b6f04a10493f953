// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

#include "Importer.h"

namespace typlark::importers {

// Typlark's own export: a JSON document with "schemaVersion" and
// "payload.groups". Every group and snippet comes back as written — ids,
// order, dates, settings — so the plan keeps its own rules.
class TyplarkImporter final : public Importer {
public:
    static constexpr std::string_view name = "Typlark";

    std::string_view formatName() const override { return name; }
    std::vector<std::string_view> fileExtensions() const override { return {"json"}; }
    bool canImport(const std::filesystem::path& url) const override;
    PlanResult plan(const std::filesystem::path& url) const override;

    // Whether the text is such a document (parsed, not decoded).
    static bool recognises(std::string_view text);
    static PlanResult planFromText(std::string_view text, const std::string& fileName);
};

} // namespace typlark::importers
