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
#include "SnippetRare.h"
#include "Terminators.h"
#include "Uuid.h"

namespace typlark::core {

// One abbreviation and what it expands to. Optional fields left absent
// inherit from the group (and the library); see TriggerResolver. Libraries
// hold tens of thousands: the fields nearly all of them leave empty live in
// one side record (SnippetRare), read through the accessors below and
// changed through rare(); a snippet without any holds a null pointer.
struct Snippet {
    Uuid id;
    std::string label;
    std::string abbreviation; // a regular expression when isRegex
    std::string content; // the template that is rendered and inserted
    Date createdAt{};
    Date modifiedAt{}; // set it to createdAt for a new snippet
    std::optional<ExpansionTiming> timing;
    std::optional<CaseMode> caseMode;
    bool isRegex = false;
    std::optional<PrefixMode> prefixMode;

    std::int64_t expansionCount() const { return m_rare.get().expansionCount; }
    const std::optional<Date>& lastExpandedAt() const { return m_rare.get().lastExpandedAt; }
    const RareField<std::vector<std::string>>& tags() const { return m_rare.get().tags; }
    const RareField<std::string>& notes() const { return m_rare.get().notes; }
    const RareField<std::string>& customPrefix() const { return m_rare.get().customPrefix; }
    const OutOfLine<Terminators>& terminators() const { return m_rare.get().terminators; }
    const RareField<std::vector<FormField>>& fields() const { return m_rare.get().fields; }
    // RTF, only for a snippet that carries formatting.
    const OutOfLine<Bytes>& richText() const { return m_rare.get().richText; }
    const OutOfLine<SnippetScript>& script() const { return m_rare.get().script; }
    const OutOfLine<AIRequest>& ai() const { return m_rare.get().ai; }
    // Keys of its JSON object this version does not know.
    const RareField<ExtraKeys>& extra() const { return m_rare.get().extra; }
    // The rare fields to set or change: the snippet keeps a side record from
    // here on, so read through the accessors above.
    SnippetRare& rare() { return m_rare.edit(); }
    // How often and when last it was expanded; none and never keep no side
    // record.
    void setUsage(std::int64_t count, std::optional<Date> last);

    // The JSON keys this version knows, in the order a file holds them.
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

private:
    RareField<SnippetRare> m_rare;
};

} // namespace typlark::core
