// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/palette/PaletteSearch.h"
#include "app/palette/PaletteText.h"
#include "core/TriggerResolver.h"

namespace typlark::app {

// The library's searchable texts, folded and split into characters once,
// so a keystroke in the palette only compares bytes. It points into the
// groups it was built from: build it again whenever they or the settings
// change (PaletteModel does so on the store's change signal).
class PaletteIndex {
public:
    PaletteIndex() = default;
    PaletteIndex(const std::vector<core::SnippetGroup>& groups, const core::Settings& settings);

    // The ranking of PaletteSearch::search over the groups given at build
    // time; the usage counts are read as they are now.
    std::vector<PaletteHit> search(std::string_view query, core::Date now, std::size_t limit) const;

    std::size_t size() const { return m_entries.size(); }

private:
    // Trigger, abbreviation, label, tags joined by a space, content.
    static constexpr std::size_t fieldCount = 5;
    struct Field {
        std::size_t offset = 0; // into m_text
        std::size_t length = 0;
        std::size_t edges = 0; // into m_edges, with Characters::edges
        palette::Characters characters = palette::Characters::bytes;
    };
    struct Entry {
        const core::Snippet* snippet;
        const core::SnippetGroup* group;
        std::array<Field, fieldCount> fields;
    };

    core::TriggerResolver m_resolver;
    std::vector<Entry> m_entries;
    std::string m_text;
    std::vector<std::uint8_t> m_edges;
};

} // namespace typlark::app
