// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

#include "Importer.h"
#include "Plist.h"
#include "core/FormField.h"

namespace typlark::importers {

// Typinator's {{…}} macros as Typlark tokens.
struct TypinatorMacros {
    struct Translation {
        std::string content;
        std::vector<core::FormField> fields;
        std::vector<std::string> notes;
        bool operator==(const Translation&) const = default;
    };
    static Translation translate(std::string_view text);
};

// A Typinator set: a .typinatorset folder holding a property list of
// expansions. Typinator's single-file sets (.tyset, .typubset) are taken
// only to say how to bring them in.
class TypinatorImporter final : public Importer {
public:
    static constexpr std::string_view name = "Typinator";

    std::string_view formatName() const override { return name; }
    std::vector<std::string_view> fileExtensions() const override { return {"typinatorset", "tyset", "typubset"}; }
    bool canImport(const std::filesystem::path& url) const override;
    PlanResult plan(const std::filesystem::path& url) const override;

    // The rows anywhere in a decoded property list: dictionaries holding an
    // abbreviation, in walk order (at most 100,000 values visited).
    static std::vector<const Plist*> rows(const Plist& value);
    static PlanResult planFromData(std::string_view data, const std::string& setName);
};

} // namespace typlark::importers
