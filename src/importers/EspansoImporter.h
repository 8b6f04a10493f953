// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

#include "Importer.h"

namespace typlark::importers {

// Espanso match files: one file, the match folder, the whole configuration
// folder or one package folder. One group per file, in path order; files an
// `imports:` list names are followed inside the chosen folder, each once.
class EspansoImporter final : public Importer {
public:
    static constexpr std::string_view name = "Espanso";

    std::string_view formatName() const override { return name; }
    std::vector<std::string_view> fileExtensions() const override { return {"yml", "yaml"}; }
    // A .yml or .yaml file whose UTF-8 text holds "matches:", or a folder
    // holding such files (only its match folder when it has one).
    bool canImport(const std::filesystem::path& url) const override;
    PlanResult plan(const std::filesystem::path& url) const override;

    // $XDG_CONFIG_HOME/espanso, or ~/.config/espanso when it is unset, empty
    // or not absolute; it may not exist.
    static std::filesystem::path standardFolder();

    // One match file's text, without following its imports.
    static PlanResult planFromText(std::string_view text, const std::string& fileName);
};

} // namespace typlark::importers
