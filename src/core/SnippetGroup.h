// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "CaseMode.h"
#include "Date.h"
#include "DecodeError.h"
#include "ExpansionTiming.h"
#include "JSONValue.h"
#include "PrefixMode.h"
#include "Result.h"
#include "Snippet.h"
#include "Terminators.h"
#include "Uuid.h"

namespace typlark::core {

// A named, ordered list of snippets with the settings they inherit. Written
// one group per file.
struct SnippetGroup {
    Uuid id; // also names the group's file
    std::string name = "Untitled";
    std::string prefix; // used when prefixMode is custom
    PrefixMode prefixMode = PrefixMode::global;
    std::optional<Terminators> terminators; // absent: the library's keys
    std::int64_t order = 0;
    ExpansionTiming timing = ExpansionTiming::delimiter;
    CaseMode caseMode = CaseMode::ignore;
    bool plainTextOnly = true;
    std::vector<std::string> excludedApps; // application ids
    Date createdAt{};
    Date modifiedAt{}; // set it to createdAt for a new group
    std::vector<Snippet> snippets;
    bool readOnly = false; // installed from a built-in pack
    std::optional<std::string> packID;
    ExtraKeys extra;

    static constexpr std::array<std::string_view, 15> knownKeys{
        "id",        "name",       "prefix",   "prefixMode",    "terminators",
        "order",     "timing",     "caseMode", "plainTextOnly", "excludedApps",
        "createdAt", "modifiedAt", "snippets", "readOnly",      "packID"};

    nlohmann::json toJson() const;
    // Missing createdAt values (the group's and its snippets') become `now`.
    static Result<SnippetGroup, DecodeError> fromJson(const nlohmann::json& value);
    static Result<SnippetGroup, DecodeError> fromJson(const nlohmann::json& value, Date now);

    // The group's own fields with no snippets, without copying them first:
    // for views and merges that need only the group's settings.
    SnippetGroup withoutSnippets() const;

    bool operator==(const SnippetGroup&) const = default;
};

} // namespace typlark::core
