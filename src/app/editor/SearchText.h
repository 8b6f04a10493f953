// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "core/Snippet.h"

namespace typlark::app {

// The editor's search filter. Lower-casing is the Unicode default mapping,
// whatever the user's locale; the query is not trimmed. Only the label, the
// abbreviation, the content and the tags are searched, never the notes.
struct SearchText {
    // Separates the fields of folded(): a byte UTF-8 never uses, so no
    // lowered query can match across two fields.
    static constexpr char separator = '\xff';

    // The lower-cased searched fields of a snippet in one string, kept so a
    // keystroke in the search field neither lower-cases the library again
    // nor visits every field of every snippet on its own.
    static std::string folded(const core::Snippet& snippet);
    // Whether the folded text holds the query, which must already be
    // lower-cased.
    static bool contains(std::string_view foldedText, std::string_view loweredQuery);

    // Lower-cases without ICU when the text is ASCII, where the default
    // mapping is plain A–Z to a–z.
    static std::string lowered(std::string_view text);
    static bool matches(const core::Snippet& snippet, std::string_view search);
};

} // namespace typlark::app
