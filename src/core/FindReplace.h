// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Uuid.h"

namespace typlark::core {

// What find and replace looks for, and where.
struct FindReplaceQuery {
    std::string find; // text or pattern; empty finds nothing
    std::string replace; // literal text, or a template ($1, \ escapes) in regex mode
    bool caseSensitive = false;
    bool regex = false;
    bool searchContent = true;
    bool searchLabels = false;
    bool searchAbbreviations = false;
    bool searchNotes = false;
    std::optional<Uuid> groupID; // absent: every group

    // The sentence to show when regex mode is on and the pattern does not
    // compile; absent otherwise.
    std::optional<std::string> patternProblem() const;
    // The sentence of a search stopped at the regular-expression limits.
    static const char* const tooSlowSentence;

    bool operator==(const FindReplaceQuery&) const = default;
};

// One snippet field that matches, with its text before and after.
struct FindReplaceHit {
    enum class Field { content, label, abbreviation, notes };

    Uuid snippetID;
    std::string groupName; // at preview time
    std::string snippetLabel; // the snippet's display label
    Field field = Field::content;
    std::string before; // the whole field as the preview saw it
    std::string after; // the whole field with every match replaced
    std::int64_t count = 0;

    // "<SNIPPET ID>-<field>": unique per snippet and field.
    std::string id() const;

    bool operator==(const FindReplaceHit&) const = default;
};

std::string_view toRaw(FindReplaceHit::Field field);
std::optional<FindReplaceHit::Field> fieldFromRaw(std::string_view raw);

// What applying hits did.
struct FindReplaceResult {
    std::int64_t replacements = 0; // the counts of the hits written
    std::int64_t skipped = 0; // hits not written: their field changed since the preview, or the snippet went
    bool operator==(const FindReplaceResult&) const = default;
};

} // namespace typlark::core
