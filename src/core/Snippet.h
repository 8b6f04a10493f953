// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Base64.h"
#include "CaseMode.h"
#include "Content.h"
#include "Date.h"
#include "DecodeError.h"
#include "ExpansionTiming.h"
#include "JSONValue.h"
#include "OutOfLine.h"
#include "PrefixMode.h"
#include "RareField.h"
#include "Result.h"
#include "Terminators.h"
#include "Uuid.h"

namespace typlark::core {

// One abbreviation and what it expands to. Optional fields left absent
// inherit from the group (and the library); see TriggerResolver. Libraries
// hold tens of thousands: the rarely set, larger fields live out of line
// (a pointer each while unset).
struct Snippet {
    Uuid id;
    std::string label;
    std::string abbreviation; // a regular expression when isRegex
    std::string content; // the template that is rendered and inserted
    RareField<std::vector<std::string>> tags;
    RareField<std::string> notes;
    Date createdAt{};
    Date modifiedAt{}; // set it to createdAt for a new snippet
    std::int64_t expansionCount = 0;
    std::optional<Date> lastExpandedAt;
    std::optional<ExpansionTiming> timing;
    std::optional<CaseMode> caseMode;
    bool isRegex = false;
    std::optional<PrefixMode> prefixMode;
    RareField<std::string> customPrefix;
    OutOfLine<Terminators> terminators;
    RareField<std::vector<FormField>> fields;
    OutOfLine<Bytes> richText; // RTF, only for a snippet that carries formatting
    OutOfLine<SnippetScript> script;
    OutOfLine<AIRequest> ai;
    RareField<ExtraKeys> extra; // keys of its JSON object this version does not know

    // The JSON keys this version knows, in field order.
    static constexpr std::array<std::string_view, 20> knownKeys{
        "id",           "label",          "abbreviation",   "content",  "tags",     "notes",   "createdAt",
        "modifiedAt",   "expansionCount", "lastExpandedAt", "timing",   "caseMode", "isRegex", "prefixMode",
        "customPrefix", "terminators",    "fields",         "richText", "script",   "ai"};

    // A one-line summary of the content: its first non-blank line, trimmed,
    // with runs of white space as one space.
    std::string preview() const;
    // The label, else the abbreviation, else the first 40 characters of the
    // preview, else "Untitled".
    std::string displayLabel() const;
    // No script, no AI request and no rich text.
    bool isPlainText() const;

    nlohmann::json toJson() const;
    // A missing createdAt becomes `now` (the current time when not given).
    static Result<Snippet, DecodeError> fromJson(const nlohmann::json& value);
    static Result<Snippet, DecodeError> fromJson(const nlohmann::json& value, Date now);

    bool operator==(const Snippet&) const = default;
};

} // namespace typlark::core
