// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/Snippet.h"

namespace typlark::app {

// The editor's search filter. Lower-casing is the Unicode default mapping,
// whatever the user's locale; the query is not trimmed. Only the label, the
// abbreviation, the content and the tags are searched, never the notes.
struct SearchText {
    std::string label;
    std::string abbreviation;
    std::string content;
    std::vector<std::string> tags;

    // The lower-cased fields of a snippet, kept so a keystroke in the search
    // field does not lower-case the whole library again.
    static SearchText of(const core::Snippet& snippet);
    // The query must already be lower-cased.
    bool contains(std::string_view loweredQuery) const;

    // Lower-cases without ICU when the text is ASCII, where the default
    // mapping is plain A–Z to a–z.
    static std::string lowered(std::string_view text);
    static bool matches(const core::Snippet& snippet, std::string_view search);
};

} // namespace typlark::app
