// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <set>

#include "core/JSONCoding.h"
#include "core/Settings.h"

using namespace typlark::core;
using nlohmann::json;

namespace {

// Parses through JSONCoding. On failure it records a non-fatal test failure and returns null JSON,
// so the calling test keeps running.
json parsed(std::string_view text)
{
    auto result = JSONCoding::parse(text);
    if (!result.ok()) {
        ADD_FAILURE() << text << ": " << result.error().message();
        return json();
    }
    return result.value();
}

// Decodes Settings from text. On failure it records the error and returns default Settings, so
// later expectations compare against the defaults.
Settings read(std::string_view text)
{
    auto result = Settings::fromJson(parsed(text));
    if (!result.ok()) {
        ADD_FAILURE() << text << ": " << result.error().message();
        return Settings();
    }
    return result.value();
}

} // namespace

// An empty object gives defaults for every field and nothing in extra.
TEST(SettingsJson, EmptyObjectGivesEveryDefaultAndWritesExactlyTheKnownKeys)
{
    const Settings settings = read("{}");
    EXPECT_EQ(settings, Settings());
    EXPECT_TRUE(settings.extra.empty());

    const json written = settings.toJson();
    std::set<std::string> keys;
    for (const auto& [key, value] : written.items()) {
        keys.insert(key);
    }
    // What is written must be exactly Settings::knownKeys, 32 of them. An empty extra adds no
    // keys.
    EXPECT_EQ(keys, std::set<std::string>(Settings::knownKeys.begin(), Settings::knownKeys.end()));
    EXPECT_EQ(keys.size(), 32u);

    // The initial settings file, value by value.
    EXPECT_EQ(written, parsed(R"({
        "expansionEnabled": true, "sort": {}, "hasShownPermissions": false, "hasSeenWelcome": false,
        "showInDock": true, "excludedApps": [], "includedApps": [], "appMode": "allExcept",
        "delimiters": " \t\r\n.,;:!?)]}\"'", "globalPrefix": ";", "inlineSearchTrigger": ";;",
        "terminators": {"tab": true, "space": false, "newline": false, "punctuation": false, "custom": ""},
        "libraryPrefixMigrated": false, "defaultTiming": "delimiter", "defaultCaseMode": "ignore",
        "pasteboardThreshold": 400, "injectionOverrides": {}, "feedbackSound": "none",
        "feedbackIconFlash": false, "undoSeconds": 3,
        "appearance": {"theme": "system", "editorFontSize": 15, "editorMonospaced": false,
                       "showCountInMenuBar": false, "highlightTokens": true},
        "updates": {"automaticallyChecks": true, "automaticallyDownloads": false, "channel": "stable"},
        "sync": {"mode": "off", "folderPath": "", "unresolvedConflicts": [], "couchServer": "", "couchUser": "",
                 "couchLibrary": "Library"},
        "suggestions": {"enabled": false, "threshold": 3, "minimumLength": 20, "excludedApps": []},
        "logRetentionDays": 30, "aiProvider": "anthropic", "scriptsEnabled": false,
        "autoPickedShortcut": false, "dismissedShortcutConflicts": [], "typingSpeed": 40,
        "launchAtLoginDefaulted": false, "welcomeStep": 0})"));
    // The encoded text has one entry per line, with ": " after each key, and undoSeconds is
    // followed by another key, hence the comma before its newline.
    EXPECT_NE(JSONCoding::encode(written).find("\"undoSeconds\": 3,\n"), std::string::npos);
}

TEST(SettingsJson, TheCloudEngineIsCouchDB)
{
    // Libraries written before CouchDB call the cloud engine "iCloud".
    const Settings old = read(R"({"sync": {"mode": "iCloud", "folderPath": "", "unresolvedConflicts": []}})");
    // The old cloud mode name reads as Mode::couchDB and is written back as "couchdb". A missing
    // couchLibrary falls back to "Library".
    EXPECT_EQ(old.sync.mode, SyncSettings::Mode::couchDB);
    EXPECT_EQ(old.sync.couchLibrary, "Library");
    EXPECT_EQ(old.toJson()["sync"]["mode"], "couchdb");
    EXPECT_EQ(word(SyncSettings::Mode::couchDB), "CouchDB");

    const Settings current = read(R"({"sync": {"mode": "couchdb", "folderPath": "", "unresolvedConflicts": [],
        "couchServer": "https://couch.example.org", "couchUser": "ann", "couchLibrary": "Work"}})");
    EXPECT_EQ(current.sync.mode, SyncSettings::Mode::couchDB);
    EXPECT_EQ(current.sync.couchServer, "https://couch.example.org");
    EXPECT_EQ(current.sync.couchUser, "ann");
    EXPECT_EQ(current.sync.couchLibrary, "Work");
    // The sync record alone survives toJson then fromJson unchanged.
    EXPECT_EQ(SyncSettings::fromJson(current.sync.toJson()).value(), current.sync);
}

TEST(SettingsJson, ReadsForgivinglyKeyByKey)
{
    // A null counts as absent, so the default true stands. An explicit false is kept.
    EXPECT_TRUE(read(R"({"expansionEnabled": null})").expansionEnabled);
    EXPECT_FALSE(read(R"({"showInDock": false})").showInDock);

    const Settings sorted = read(R"({"sort": {"groups": {"key": "used", "ascending": false},
                                              "tags": {"key": "name", "ascending": true}}})");
    // Only one of the two given sort entries is held. sortFor falls back to SortSpec::standard()
    // for any column with no entry, and only the held entry is written back.
    ASSERT_EQ(sorted.sort.size(), 1u);
    EXPECT_EQ(sorted.sortFor(SortColumn::groups), (SortSpec{SortKey::used, false}));
    EXPECT_EQ(sorted.sortFor(SortColumn::snippets), SortSpec::standard());
    EXPECT_EQ(sorted.toJson()["sort"], parsed(R"({"groups": {"key": "used", "ascending": false}})"));

    const Settings updates = read(R"({"updates": {"automaticallyChecks": false, "automaticallyDownloads": true,
                                                  "channel": "beta"}})");
    // lastCheck is optional: when absent it stays empty and no key is written; when present it is
    // written back in the same text form.
    EXPECT_FALSE(updates.updates.lastCheck.has_value());
    EXPECT_FALSE(updates.toJson()["updates"].contains("lastCheck"));
    const Settings checked = read(R"({"updates": {"automaticallyChecks": true, "automaticallyDownloads": true,
                                                  "channel": "beta", "lastCheck": "2025-03-05T14:07:09Z"}})");
    EXPECT_EQ(checked.toJson()["updates"]["lastCheck"], "2025-03-05T14:07:09Z");

    const Settings overrides = read(R"({"injectionOverrides": {"org.gnome.Terminal": "keyEvents"}})");
    EXPECT_EQ(overrides.injectionOverrides.at("org.gnome.Terminal"), InjectionChoice::keyEvents);

    // Unknown keys go into extra with their whole nested value. A null one is written back as a
    // key holding null rather than dropped, and extra counts toward equality.
    const Settings future = read(R"({"futureOption": {"a": [1, null, {"b": "c/d"}]}, "other": null})");
    EXPECT_EQ(future.extra.at("futureOption"), parsed(R"({"a": [1, null, {"b": "c/d"}]})"));
    EXPECT_EQ(future.toJson()["other"], json());
    EXPECT_TRUE(future.toJson().contains("other"));
    EXPECT_NE(future, Settings());
}

TEST(SettingsJson, ReadFailures)
{
    struct Case {
        const char* text;
        DecodeError::Kind kind;
        const char* path;
    };
    using K = DecodeError::Kind;
    // Each case gives the error kind and its dotted path. Map keys are joined with dots even when
    // they contain dots themselves, as "injectionOverrides.org.x", and array indices appear in
    // brackets. A failure at the top level has an empty path. A nested record such as appearance,
    // terminators or sync needs all of its keys. Enum values are case-sensitive, and a fraction,
    // string or bool where a whole number belongs is wrongType.
    const Case cases[] = {
        {R"({"sort": {"groups": {"key": "size", "ascending": true}}})", K::unknownValue, "sort.groups.key"},
        {R"({"sort": {"tags": {"key": "name"}}})", K::missingKey, "sort.tags.ascending"},
        {R"({"sort": []})", K::wrongType, "sort"},
        {R"({"appMode": "everywhere"})", K::unknownValue, "appMode"},
        {R"({"injectionOverrides": {"org.x": "typing"}})", K::unknownValue, "injectionOverrides.org.x"},
        {R"({"appearance": {"theme": "dark"}})", K::missingKey, "appearance.editorFontSize"},
        {R"({"appearance": {"theme": "Dark", "editorFontSize": 12, "editorMonospaced": true,
             "showCountInMenuBar": true, "highlightTokens": true}})",
         K::unknownValue, "appearance.theme"},
        {R"({"sync": {"mode": "folder", "folderPath": "/x"}})", K::missingKey, "sync.unresolvedConflicts"},
        {R"({"updates": {"automaticallyChecks": true, "automaticallyDownloads": false, "channel": "stable",
             "lastCheck": "yesterday"}})",
         K::badDate, "updates.lastCheck"},
        {R"({"suggestions": {"enabled": true, "threshold": 2.5, "minimumLength": 20, "excludedApps": []}})",
         K::wrongType, "suggestions.threshold"},
        {R"({"terminators": {"tab": true}})", K::missingKey, "terminators.space"},
        {R"({"welcomeStep": "2"})", K::wrongType, "welcomeStep"},
        {R"({"undoSeconds": true})", K::wrongType, "undoSeconds"},
        {R"({"aiProvider": "OpenAI"})", K::unknownValue, "aiProvider"},
        {R"({"excludedApps": [null]})", K::wrongType, "excludedApps[0]"},
        {R"([])", K::wrongType, ""},
    };
    for (const auto& c : cases) {
        const auto result = Settings::fromJson(parsed(c.text));
        ASSERT_FALSE(result.ok()) << c.text;
        EXPECT_EQ(result.error().kind, c.kind) << c.text << ": " << result.error().message();
        EXPECT_EQ(result.error().path, c.path) << c.text << ": " << result.error().message();
    }
}

TEST(SettingsRules, ExpandsIn)
{
    Settings s;
    s.excludedApps = {"org.gnome.Terminal"};
    s.includedApps = {"firefox"};
    // In the default mode only excludedApps blocks expansion and includedApps plays no part. No
    // app at all (nullopt) still expands. Ids match exactly, so a different case is a different
    // app.
    EXPECT_TRUE(s.expandsIn(std::nullopt));
    EXPECT_TRUE(s.expandsIn("firefox"));
    EXPECT_FALSE(s.expandsIn("org.gnome.Terminal"));
    EXPECT_TRUE(s.expandsIn("org.gnome.terminal")); // exact ids
    // In onlyThese mode only listed ids expand, no app never does, and an empty list expands
    // nowhere.
    s.appMode = AppMode::onlyThese;
    EXPECT_FALSE(s.expandsIn(std::nullopt));
    EXPECT_TRUE(s.expandsIn("firefox"));
    EXPECT_FALSE(s.expandsIn("org.gnome.Terminal"));
    s.includedApps.clear();
    EXPECT_FALSE(s.expandsIn("firefox"));
}

TEST(SettingsRules, EffectiveTerminatorsLoseTheGlobalPrefix)
{
    Settings s;
    s.terminators = Terminators{false, false, false, true, ""};
    // Punctuation alone gives the 11 punctuation characters of the default delimiters minus the
    // global prefix ";", which leaves 10.
    EXPECT_EQ(s.effectiveTerminators(), (CharacterSet{".", ",", ":", "!", "?", ")", "]", "}", "\"", "'"}));
    s.globalPrefix = "";
    // With no global prefix, none is removed, so all 11 remain.
    EXPECT_EQ(s.effectiveTerminators().size(), 11u);
}
