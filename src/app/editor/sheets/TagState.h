// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/editor/sheets/SheetServices.h"
#include "core/Uuid.h"

namespace typlark::app {

// The tag sheet without its widgets: the library's tags, which of them
// every chosen snippet carries, and the writes. Each write commits the
// editor's pending edit first, so the draft that then follows the store
// loses nothing.
class TagState {
public:
    TagState(SheetServices services, std::vector<core::Uuid> snippetIDs);

    // "Tags", or "Tags for 3 snippets".
    std::string title() const;
    // Every tag of the library, in the order and spelling the grid shows.
    std::vector<std::string> libraryTags() const;
    // The library tags every chosen snippet that still exists carries, in
    // any case; empty when none exists.
    std::vector<std::string> onAll() const;
    // Whether a tag's box reads as checked, given onAll().
    static bool isChecked(std::string_view tag, const std::vector<std::string>& onAll);
    // Adds the tag to every chosen snippet, or removes it in every spelling.
    void setChecked(const std::string& tag, bool on);

    // The field's text with spaces and tabs trimmed from both ends.
    static std::string trimmed(std::string_view text);
    static bool canAdd(std::string_view text) { return !trimmed(text).empty(); }
    // Adds the trimmed text as typed; false (nothing done) when blank.
    bool add(std::string_view text);

private:
    SheetServices m_services;
    std::vector<core::Uuid> m_snippetIDs;
};

} // namespace typlark::app
