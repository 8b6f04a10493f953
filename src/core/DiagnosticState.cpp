// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiagnosticState.h"

#include <nlohmann/json.hpp>

#include "JSONRead.h"

namespace typlark::core {

namespace {

using json = nlohmann::json;

// "enabled" is always written. Each optional key appears only when it is set, and "since" is
// written in whole seconds.
json secureInputJson(const DiagnosticState::SecureInput& s)
{
    json out = json::object();
    out["enabled"] = s.enabled;
    if (s.holder) {
        out["holder"] = *s.holder;
    }
    if (s.holderPID) {
        out["holderPID"] = *s.holderPID;
    }
    if (s.since) {
        out["since"] = iso8601(*s.since);
    }
    return out;
}

} // namespace

// Dates pass through iso8601, which drops fractions. A Date with microseconds therefore reads back
// as a different value, and the two states compare unequal.
json DiagnosticState::toJson() const
{
    json out = json::object();
    out["appVersion"] = appVersion;
    out["build"] = build;
    out["tapRunning"] = tapRunning;
    out["tapMode"] = tapMode;
    out["tapRecoveries"] = tapRecoveries;
    out["ruleCount"] = ruleCount;
    out["imeActive"] = imeActive;
    out["expansions"] = expansions;
    if (lastExpansion) {
        // A braced list of key-value pairs becomes a JSON object in nlohmann::json. "ms" keeps its
        // fraction as a double.
        out["lastExpansion"] = {
            {"at", iso8601(lastExpansion->at)},
            {"app", lastExpansion->app},
            {"strategy", lastExpansion->strategy},
            {"outcome", lastExpansion->outcome},
            {"expansionLength", lastExpansion->expansionLength},
            {"ms", lastExpansion->ms},
        };
    }
    if (lastNearMiss) {
        out["lastNearMiss"] = {
            {"at", iso8601(lastNearMiss->at)},
            {"label", lastNearMiss->label},
            {"key", lastNearMiss->key},
            {"fires", lastNearMiss->fires},
        };
    }
    out["globalPrefix"] = globalPrefix;
    out["terminators"] = terminators;
    out["searchShortcut"] = searchShortcut;
    out["shortcutConflicts"] = shortcutConflicts;
    out["textExpanderRunning"] = textExpanderRunning;
    out["pid"] = pid;
    if (launchedAt) {
        out["launchedAt"] = iso8601(*launchedAt);
    }
    if (updatedAt) {
        out["updatedAt"] = iso8601(*updatedAt);
    }
    out["expansionEnabled"] = expansionEnabled;
    out["menuBarState"] = menuBarState;
    out["statusItemFrame"] = statusItemFrame;
    out["statusItemVisible"] = statusItemVisible;
    // Maps with string keys become JSON objects whose keys are the map's keys, already sorted.
    out["permissions"] = json(permissions);
    out["secureInput"] = secureInputJson(secureInput);
    out["groupCount"] = groupCount;
    out["snippetCount"] = snippetCount;
    out["storeRoot"] = storeRoot;
    if (lastBackup) {
        out["lastBackup"] = *lastBackup;
    }
    if (lastSaveError) {
        out["lastSaveError"] = *lastSaveError;
    }
    out["windows"] = json(windows);
    return out;
}

std::optional<DiagnosticState> DiagnosticState::fromJson(const json& object)
{
    namespace jr = jsonread;
    // Helpers for the field types that have no ready reader: an array of integers, and objects
    // whose every value must be a string or an integer.
    const auto integers = [](const json& v) { return jr::array(v, jr::integer); };
    const auto stringMap = [](const json& v) {
        std::map<std::string, std::string> out;
        for (const auto& [key, value] : jr::object(v).items()) {
            out[key] = jr::string(value);
        }
        return out;
    };
    const auto integerMap = [](const json& v) {
        std::map<std::string, std::int64_t> out;
        for (const auto& [key, value] : jr::object(v).items()) {
            out[key] = jr::integer(value);
        }
        return out;
    };
    // Any failed read inside this lambda leaves `read` without a value. fromJson then returns no
    // value at all, and the DecodeError's kind and path are dropped.
    auto read = jr::decoding<DiagnosticState>([&] {
        const json& o = jr::object(object);
        DiagnosticState s;
        s.appVersion = jr::required(o, "appVersion", jr::string);
        s.build = jr::required(o, "build", jr::string);
        s.tapRunning = jr::required(o, "tapRunning", jr::boolean);
        s.tapMode = jr::required(o, "tapMode", jr::string);
        s.tapRecoveries = jr::required(o, "tapRecoveries", jr::integer);
        s.ruleCount = jr::required(o, "ruleCount", jr::integer);
        s.imeActive = jr::required(o, "imeActive", jr::boolean);
        s.expansions = jr::required(o, "expansions", jr::integer);
        // A missing "lastExpansion" gives no value. When it is present, all six of its keys are
        // required.
        s.lastExpansion = jr::optional(o, "lastExpansion", [](const json& v) {
            const json& e = jr::object(v);
            // The braced list must follow LastExpansion's field order: at, app, strategy, outcome,
            // expansionLength, ms. Braced lists are evaluated left to right, so the first bad key
            // is the one that fails the read.
            return LastExpansion{jr::required(e, "at", jr::date),
                                 jr::required(e, "app", jr::string),
                                 jr::required(e, "strategy", jr::string),
                                 jr::required(e, "outcome", jr::string),
                                 jr::required(e, "expansionLength", jr::integer),
                                 jr::required(e, "ms", jr::number)};
        });
        s.lastNearMiss = jr::optional(o, "lastNearMiss", [](const json& v) {
            const json& n = jr::object(v);
            // The fields are in NearMiss order: at, label, key, fires.
            return NearMiss{jr::required(n, "at", jr::date), jr::required(n, "label", jr::string),
                            jr::required(n, "key", jr::string), jr::required(n, "fires", jr::string)};
        });
        s.globalPrefix = jr::required(o, "globalPrefix", jr::string);
        s.terminators = jr::required(o, "terminators", jr::string);
        s.searchShortcut = jr::required(o, "searchShortcut", jr::string);
        s.shortcutConflicts = jr::required(o, "shortcutConflicts", jr::strings);
        s.textExpanderRunning = jr::required(o, "textExpanderRunning", jr::boolean);
        s.pid = jr::required(o, "pid", jr::integer);
        s.launchedAt = jr::optional(o, "launchedAt", jr::date);
        s.updatedAt = jr::optional(o, "updatedAt", jr::date);
        s.expansionEnabled = jr::required(o, "expansionEnabled", jr::boolean);
        s.menuBarState = jr::required(o, "menuBarState", jr::string);
        // Any length of array is accepted here. The four-element shape is not checked.
        s.statusItemFrame = jr::required(o, "statusItemFrame", integers);
        s.statusItemVisible = jr::required(o, "statusItemVisible", jr::boolean);
        s.permissions = jr::required(o, "permissions", stringMap);
        // The object itself is required, even though three of its four keys may be absent.
        s.secureInput = jr::required(o, "secureInput", [](const json& v) {
            const json& i = jr::object(v);
            return SecureInput{jr::required(i, "enabled", jr::boolean), jr::optional(i, "holder", jr::string),
                               jr::optional(i, "holderPID", jr::integer), jr::optional(i, "since", jr::date)};
        });
        s.groupCount = jr::required(o, "groupCount", jr::integer);
        s.snippetCount = jr::required(o, "snippetCount", jr::integer);
        s.storeRoot = jr::required(o, "storeRoot", jr::string);
        s.lastBackup = jr::optional(o, "lastBackup", jr::string);
        s.lastSaveError = jr::optional(o, "lastSaveError", jr::string);
        // Window counts must be integers. A fractional number makes the read fail.
        s.windows = jr::required(o, "windows", integerMap);
        return s;
    });
    if (!read) {
        return std::nullopt;
    }
    // The state is moved out of the result rather than copied.
    return std::move(read).value();
}

} // namespace typlark::core
