// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Result.h"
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
    // The sentence of a search stopped at the regular-expression limits or
    // at the end of its time.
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

// What one search may take: one time for all of it, however many fields
// (each field is also held to the matcher's own limit), and a flag that ends
// it early when its answer is no longer wanted.
struct FindReplaceLimits {
    std::chrono::milliseconds budget{2000};
    const std::atomic<bool>* cancelled = nullptr;
};

struct SnippetGroup;

// Searches the groups as given (the caller chose and ordered them); every
// snippet field the query names. Fails with tooSlowSentence when a field ran
// into the matcher's limits or the budget ran out, with an empty text when
// cancelled; then no hit is given. Reads only its arguments: safe on any
// thread.
Result<std::vector<FindReplaceHit>, std::string> findReplaceSearch(const std::vector<const SnippetGroup*>& groups,
                                                                   const FindReplaceQuery& query,
                                                                   const FindReplaceLimits& limits = {});

// What applying hits did.
struct FindReplaceResult {
    std::int64_t replacements = 0; // the counts of the hits written
    std::int64_t skipped = 0; // hits not written: their field changed since the preview, or the snippet went
    bool operator==(const FindReplaceResult&) const = default;
};

} // namespace typlark::core
