// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/DiagnosticState.h"

using namespace typlark::core;
using json = nlohmann::json;

TEST(DiagnosticState, ANewRecordWritesEveryDefaultAndNoAbsentOptional)
{
    // Optional fields such as lastExpansion, lastNearMiss, launchedAt, updatedAt, lastBackup and
    // lastSaveError must be absent here. An exact object comparison fails if the encoder writes
    // them, even as null.
    const json expected = json::parse(R"({
        "appVersion": "", "build": "", "tapRunning": false, "tapMode": "", "tapRecoveries": 0,
        "ruleCount": 0, "imeActive": false, "expansions": 0, "globalPrefix": "", "terminators": "",
        "searchShortcut": "", "shortcutConflicts": [], "textExpanderRunning": false, "pid": 0,
        "expansionEnabled": true, "menuBarState": "", "statusItemFrame": [], "statusItemVisible": false,
        "permissions": {}, "secureInput": {"enabled": false}, "groupCount": 0, "snippetCount": 0,
        "storeRoot": "", "windows": {}
    })");
    EXPECT_EQ(DiagnosticState{}.toJson(), expected);
}

TEST(DiagnosticState, RoundTripsEveryFieldWithDatesInWholeSeconds)
{
    // A whole-second time survives a round trip through an ISO string without fractions, so
    // equality can hold.
    const Date at = *parseIso8601("2025-03-05T14:07:09Z");
    DiagnosticState s;
    s.appVersion = "1.4.0";
    s.build = "812";
    s.tapRunning = true;
    s.tapMode = "active";
    s.tapRecoveries = 2;
    s.ruleCount = 57;
    s.imeActive = true;
    s.expansions = 9;
    s.lastExpansion = DiagnosticState::LastExpansion{at, "xterm", "KeyEvents", "inserted", 42, 3.25};
    s.lastNearMiss = DiagnosticState::NearMiss{at, "", "space", "Tab"};
    s.globalPrefix = ";";
    s.terminators = "Tab, Space";
    s.searchShortcut = "Ctrl+Alt+Space";
    s.shortcutConflicts = {"GNOME: Switch input source"};
    s.textExpanderRunning = true;
    s.pid = 4242;
    s.launchedAt = at;
    s.updatedAt = at + std::chrono::seconds(3);
    s.expansionEnabled = false;
    s.menuBarState = "secure-input";
    // A negative component checks that signed numbers survive encoding.
    s.statusItemFrame = {1200, 0, 24, -22};
    s.statusItemVisible = true;
    s.permissions = {{"accessibility", "granted"}, {"inputMonitoring", "asking"}};
    s.secureInput = DiagnosticState::SecureInput{true, "Passwords", 77, at};
    s.groupCount = 3;
    s.snippetCount = 40;
    s.storeRoot = "/home/me/.local/share/Typlark";
    s.lastBackup = "2025-03-05-1407";
    s.lastSaveError = "The disk is full.";
    s.windows = {{"editor", 3}, {"settings", 5}};

    const json encoded = s.toJson();
    // Dates are written in UTC with no fractional seconds.
    EXPECT_EQ(encoded["launchedAt"], "2025-03-05T14:07:09Z");
    EXPECT_EQ(encoded["secureInput"]["holderPID"], 77);
    EXPECT_EQ(encoded["storeRoot"], "/home/me/.local/share/Typlark");
    // Dumping to indented text and parsing it again checks the decoder against real text, not just
    // the in-memory json.
    EXPECT_EQ(DiagnosticState::fromJson(json::parse(encoded.dump(2))), s);
}

TEST(DiagnosticState, DecodingRequiresEveryNonOptionalKey)
{
    const json full = DiagnosticState{}.toJson();
    EXPECT_EQ(DiagnosticState::fromJson(full), DiagnosticState{});
    // Top-level scalars and object- and array-valued fields alike must be present; dropping any
    // one makes decoding fail.
    for (const char* key : {"appVersion", "expansionEnabled", "secureInput", "windows", "statusItemFrame"}) {
        json missing = full;
        missing.erase(key);
        EXPECT_EQ(DiagnosticState::fromJson(missing), std::nullopt) << key;
    }
    json wrongType = full;
    // A number given as a string is refused rather than converted.
    wrongType["pid"] = "12";
    EXPECT_EQ(DiagnosticState::fromJson(wrongType), std::nullopt);
    json badNested = full;
    // lastNearMiss may be left out, but when present its object needs every key. This one lacks
    // the time.
    badNested["lastNearMiss"] = {{"label", ""}, {"key", "space"}, {"fires", "Tab"}};
    EXPECT_EQ(DiagnosticState::fromJson(badNested), std::nullopt) << "nested records need every key";
    // A top level that is not an object is refused too.
    EXPECT_EQ(DiagnosticState::fromJson(json::array()), std::nullopt);
}
