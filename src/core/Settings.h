// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "AIRequest.h"
#include "AppearanceSettings.h"
#include "CaseMode.h"
#include "DecodeError.h"
#include "ExpansionTiming.h"
#include "JSONValue.h"
#include "RawEnum.h"
#include "Result.h"
#include "SortSpec.h"
#include "SuggestionSettings.h"
#include "SyncSettings.h"
#include "Terminators.h"
#include "UpdateSettings.h"

namespace typlark::core {

// Which of the two application lists applies.
enum class AppMode { allExcept, onlyThese };

template <> struct EnumTraits<AppMode> {
    static constexpr std::array cases{AppMode::allExcept, AppMode::onlyThese};
};

std::string_view toRaw(AppMode mode);
std::string_view word(AppMode mode);

// How text goes into one application; automatic means no override.
enum class InjectionChoice { automatic, accessibility, keyEvents, pasteboard };

template <> struct EnumTraits<InjectionChoice> {
    static constexpr std::array cases{InjectionChoice::automatic, InjectionChoice::accessibility,
                                      InjectionChoice::keyEvents, InjectionChoice::pasteboard};
};

std::string_view toRaw(InjectionChoice choice);
std::string_view word(InjectionChoice choice);

// Every user setting. Reading is forgiving key by key (a missing or null key
// takes its default) and strict about what a present key holds.
struct Settings {
    // Space, tab, CR, LF, then the punctuation expansion keys.
    static constexpr std::string_view defaultDelimiters = " \t\r\n.,;:!?)]}\"'";
    static constexpr std::string_view defaultGlobalPrefix = ";";
    static constexpr std::int64_t defaultPasteboardThreshold = 400;
    static constexpr double defaultUndoSeconds = 3.0;
    static constexpr std::int64_t defaultTypingSpeed = 40;

    bool expansionEnabled = true;
    std::map<SortColumn, SortSpec> sort;
    bool hasShownPermissions = false;
    bool hasSeenWelcome = false;
    bool showInDock = true; // a taskbar entry beside the tray icon
    std::vector<std::string> excludedApps; // application ids, under allExcept
    std::vector<std::string> includedApps; // application ids, under onlyThese
    AppMode appMode = AppMode::allExcept;
    // Kept and written back; nothing consults it (the matcher uses terminators).
    std::string delimiters{defaultDelimiters};
    std::string globalPrefix{defaultGlobalPrefix};
    std::string inlineSearchTrigger = ";;"; // empty turns it off
    Terminators terminators = Terminators::standard();
    bool libraryPrefixMigrated = false;
    ExpansionTiming defaultTiming = ExpansionTiming::delimiter;
    CaseMode defaultCaseMode = CaseMode::ignore;
    std::int64_t pasteboardThreshold = defaultPasteboardThreshold; // characters
    std::map<std::string, InjectionChoice> injectionOverrides; // by application id
    std::string feedbackSound = "none";
    bool feedbackIconFlash = false;
    double undoSeconds = defaultUndoSeconds;
    AppearanceSettings appearance;
    UpdateSettings updates;
    SyncSettings sync;
    SuggestionSettings suggestions;
    std::int64_t logRetentionDays = 30;
    AIRequest::Provider aiProvider = AIRequest::Provider::anthropic;
    bool scriptsEnabled = false;
    bool autoPickedShortcut = false;
    std::vector<std::string> dismissedShortcutConflicts;
    std::int64_t typingSpeed = defaultTypingSpeed; // words per minute
    bool launchAtLoginDefaulted = false;
    std::int64_t welcomeStep = 0;
    ExtraKeys extra;

    // The 32 keys of the settings object, in field order.
    static constexpr std::array<std::string_view, 32> knownKeys{"expansionEnabled",
                                                                "sort",
                                                                "hasShownPermissions",
                                                                "hasSeenWelcome",
                                                                "showInDock",
                                                                "excludedApps",
                                                                "includedApps",
                                                                "appMode",
                                                                "delimiters",
                                                                "globalPrefix",
                                                                "inlineSearchTrigger",
                                                                "terminators",
                                                                "libraryPrefixMigrated",
                                                                "defaultTiming",
                                                                "defaultCaseMode",
                                                                "pasteboardThreshold",
                                                                "injectionOverrides",
                                                                "feedbackSound",
                                                                "feedbackIconFlash",
                                                                "undoSeconds",
                                                                "appearance",
                                                                "updates",
                                                                "sync",
                                                                "suggestions",
                                                                "logRetentionDays",
                                                                "aiProvider",
                                                                "scriptsEnabled",
                                                                "autoPickedShortcut",
                                                                "dismissedShortcutConflicts",
                                                                "typingSpeed",
                                                                "launchAtLoginDefaulted",
                                                                "welcomeStep"};

    // Whether appMode and its list allow expansion in the application (ids
    // compared exactly). No id: allowed only under allExcept.
    bool expandsIn(std::optional<std::string_view> appId) const;
    // The library's expansion-key characters without those of globalPrefix.
    CharacterSet effectiveTerminators() const;
    // The stored sort of a column, else name ascending.
    SortSpec sortFor(SortColumn column) const;

    // Writes all 32 keys whatever their values, then the unknown keys.
    nlohmann::json toJson() const;
    static Result<Settings, DecodeError> fromJson(const nlohmann::json& value);

    bool operator==(const Settings&) const = default;
};

// `characters` without any character (grapheme cluster) of `text`.
CharacterSet withoutCharactersOf(CharacterSet characters, std::string_view text);

} // namespace typlark::core
