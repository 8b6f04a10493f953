// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

#include "Importer.h"

namespace typlark::importers {

// A property list of macOS text replacements: rows of shortcut and phrase.
class TextReplacementImporter final : public Importer {
public:
    static constexpr std::string_view name = "macOS Text Replacements";

    std::string_view formatName() const override { return name; }
    std::vector<std::string_view> fileExtensions() const override { return {"plist"}; }
    bool canImport(const std::filesystem::path& url) const override;
    PlanResult plan(const std::filesystem::path& url) const override;

    static PlanResult planFromData(std::string_view data, const std::string& fileName);
};

} // namespace typlark::importers
