// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/editor/sheets/SheetServices.h"
#include "core/Date.h"
#include "core/Snippet.h"
#include "core/Uuid.h"
#include "core/VersionStore.h"

namespace typlark::app {

// One line of the comparison of a version with the current content.
struct DiffLine {
    enum class Kind { added, removed, same };
    Kind kind = Kind::same;
    std::string text; // "+ line", "- line", or the sentence of no difference
    bool operator==(const DiffLine&) const = default;
};

// The lines of the current content the version lacks ("+ "), then the lines
// of the version the current content lacks ("- "), each in its text's
// order. Lines are compared as sets, canonically equivalent spellings
// alike, so moved lines show nothing.
std::vector<DiffLine> historyDiff(std::string_view old, std::string_view current);

// "Mar 5, 2:07 PM": month, day, hour and minutes in the locale's own order.
// Empty locale and zone: the user's.
std::string versionDateText(core::Date date, const std::string& locale = {}, const std::string& timeZone = {});

// The version history sheet without its widgets: the versions of one
// snippet, the one picked and read, and the restore.
class VersionHistoryState {
public:
    VersionHistoryState(SheetServices services, core::Uuid snippetID);

    // Lists the versions once and picks the newest.
    void open();

    const std::vector<core::VersionStore::Version>& versions() const { return m_versions; }
    const std::optional<std::size_t>& selected() const { return m_selected; }
    // Reads the version; one that cannot be read leaves nothing to restore.
    void pick(std::size_t index);
    const std::optional<core::Snippet>& loaded() const { return m_loaded; }

    // The snippet's display label, or "This snippet" once it has gone.
    std::string snippetName() const;
    std::vector<DiffLine> diff() const;
    bool canRestore() const;
    // Puts the loaded version back, keeping the snippet's id and use count.
    // False when there was nothing to restore.
    bool restore();

private:
    SheetServices m_services;
    core::Uuid m_snippetID;
    std::vector<core::VersionStore::Version> m_versions;
    std::optional<std::size_t> m_selected;
    std::optional<core::Snippet> m_loaded;
};

} // namespace typlark::app
