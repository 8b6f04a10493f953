// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Date.h"

namespace typlark::core {

// A snapshot of the running application's condition. The flight recorder
// keeps the one live copy and rewrites diagnostics/state.json after every
// change; the application never reads the file back.
struct DiagnosticState {
    struct SecureInput {
        bool enabled = false;
        std::optional<std::string> holder;
        std::optional<std::int64_t> holderPID;
        std::optional<Date> since; // set on every report, on or off

        bool operator==(const SecureInput&) const = default;
    };

    struct LastExpansion {
        Date at{};
        std::string app; // empty when not known
        std::string strategy;
        std::string outcome;
        std::int64_t expansionLength = 0;
        double ms = 0;

        bool operator==(const LastExpansion&) const = default;
    };

    struct NearMiss {
        Date at{};
        std::string label; // empty when the snippet has none
        std::string key; // the key that ended the trigger
        std::string fires; // the key or keys that do expand it

        bool operator==(const NearMiss&) const = default;
    };

    std::string appVersion;
    std::string build;
    bool tapRunning = false;
    std::string tapMode; // "listen", "active" or empty when not running
    std::int64_t tapRecoveries = 0;
    std::int64_t ruleCount = 0;
    bool imeActive = false;
    std::int64_t expansions = 0; // near misses excluded
    std::optional<LastExpansion> lastExpansion;
    std::optional<NearMiss> lastNearMiss;
    std::string globalPrefix;
    std::string terminators;
    std::string searchShortcut;
    std::vector<std::string> shortcutConflicts;
    bool textExpanderRunning = false;
    std::int64_t pid = 0;
    std::optional<Date> launchedAt;
    std::optional<Date> updatedAt;
    bool expansionEnabled = true;
    std::string menuBarState;
    std::vector<std::int64_t> statusItemFrame; // [x, y, width, height]
    bool statusItemVisible = false;
    std::map<std::string, std::string> permissions;
    SecureInput secureInput;
    std::int64_t groupCount = 0;
    std::int64_t snippetCount = 0;
    std::string storeRoot;
    std::optional<std::string> lastBackup;
    std::optional<std::string> lastSaveError;
    std::map<std::string, std::int64_t> windows;

    bool operator==(const DiagnosticState&) const = default;

    // The JSON object of state.json: absent optionals are left out, every
    // other field is written, defaults included; dates in whole seconds.
    nlohmann::json toJson() const;
    // Reads such an object back: every non-optional key is required. No value
    // when a key is missing or holds the wrong type.
    static std::optional<DiagnosticState> fromJson(const nlohmann::json& object);
};

} // namespace typlark::core
