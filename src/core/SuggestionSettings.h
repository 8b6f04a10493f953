// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "DecodeError.h"
#include "Result.h"

namespace typlark::core {

// The suggested-snippets engine.
struct SuggestionSettings {
    static constexpr std::int64_t defaultThreshold = 3;
    static constexpr std::int64_t defaultMinimumLength = 20;

    bool enabled = false;
    std::int64_t threshold = defaultThreshold; // times typed before it is suggested
    std::int64_t minimumLength = defaultMinimumLength; // characters
    std::vector<std::string> excludedApps; // application ids never watched

    // All four keys required on reading.
    nlohmann::json toJson() const;
    static Result<SuggestionSettings, DecodeError> fromJson(const nlohmann::json& value);

    bool operator==(const SuggestionSettings&) const = default;
};

} // namespace typlark::core
