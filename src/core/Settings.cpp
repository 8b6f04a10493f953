// SPDX-License-Identifier: GPL-3.0-or-later
#include "Settings.h"

#include <algorithm>

#include "JSONRead.h"
#include "Unicode.h"

namespace typlark::core {

// The spelling that toJson stores under "appMode". Renaming a case changes what saved files hold.
// The final empty return is reached only for a value outside the two enumerators, since each
// listed case returns.
std::string_view toRaw(AppMode mode)
{
    switch (mode) {
    case AppMode::allExcept:
        return "allExcept";
    case AppMode::onlyThese:
        return "onlyThese";
    }
    return {};
}

// A label for display, kept apart from the stored spelling that toRaw gives.
std::string_view word(AppMode mode)
{
    switch (mode) {
    case AppMode::allExcept:
        return "Every app except these";
    case AppMode::onlyThese:
        return "Only these apps";
    }
    return {};
}

// The spelling written as each value of the "injectionOverrides" object. An explicit automatic
// entry is written as "automatic" like any other choice.
std::string_view toRaw(InjectionChoice choice)
{
    switch (choice) {
    case InjectionChoice::automatic:
        return "automatic";
    case InjectionChoice::accessibility:
        return "accessibility";
    case InjectionChoice::keyEvents:
        return "keyEvents";
    case InjectionChoice::pasteboard:
        return "pasteboard";
    }
    return {};
}

// Display labels only; toJson never writes these.
std::string_view word(InjectionChoice choice)
{
    switch (choice) {
    case InjectionChoice::automatic:
        return "Automatic";
    case InjectionChoice::accessibility:
        return "Swap in place";
    case InjectionChoice::keyEvents:
        return "Type it out";
    case InjectionChoice::pasteboard:
        return "Paste";
    }
    return {};
}

// Takes the set by value, so the caller's set is left as it was. Each grapheme cluster of `text`
// is erased in its NFC form, so entries must themselves be NFC to match. Erasing a character that
// is not in the set does nothing, and an empty text returns the set unchanged. Example: {" ", ";",
// "."} minus ";" gives {" ", "."}.
CharacterSet withoutCharactersOf(CharacterSet characters, std::string_view text)
{
    for (const auto& character : unicode::graphemes(text)) {
        characters.erase(unicode::nfc(character));
    }
    return characters;
}

// The lambda dereferences appId only when it is called, and that happens only after the no-id case
// has returned. Example: onlyThese with includedApps ["a"] and id "a" gives true. allExcept with
// excludedApps ["a"] and id "a" gives false. An empty includedApps under onlyThese allows no
// application at all.
bool Settings::expandsIn(std::optional<std::string_view> appId) const
{
    const auto holds = [&](const std::vector<std::string>& list) {
        return std::find(list.begin(), list.end(), *appId) != list.end();
    };
    if (!appId) {
        return appMode == AppMode::allExcept;
    }
    return appMode == AppMode::onlyThese ? holds(includedApps) : !holds(excludedApps);
}

// Example: when the terminators hold ";" and globalPrefix is ";", the result lacks ";". An empty
// prefix leaves the terminator set whole.
CharacterSet Settings::effectiveTerminators() const
{
    return withoutCharactersOf(terminators.characters(), globalPrefix);
}

// A column with no entry in `sort` falls back to SortSpec::standard() rather than failing.
SortSpec Settings::sortFor(SortColumn column) const
{
    const auto it = sort.find(column);
    return it != sort.end() ? it->second : SortSpec::standard();
}

// nlohmann::json's default object keeps its keys sorted, so the order of the assignments below
// does not decide the order of keys in the output.
nlohmann::json Settings::toJson() const
{
    nlohmann::json sortObject = nlohmann::json::object();
    // Column keys use toRaw(SortColumn), the same spelling that fromJson's fromRaw<SortColumn>
    // accepts when reading.
    for (const auto& [column, order] : sort) {
        sortObject[std::string(toRaw(column))] = order.toJson();
    }
    nlohmann::json overrides = nlohmann::json::object();
    for (const auto& [app, choice] : injectionOverrides) {
        overrides[app] = toRaw(choice);
    }
    nlohmann::json out = nlohmann::json::object();
    out["expansionEnabled"] = expansionEnabled;
    out["sort"] = std::move(sortObject);
    out["hasShownPermissions"] = hasShownPermissions;
    out["hasSeenWelcome"] = hasSeenWelcome;
    out["showInDock"] = showInDock;
    out["excludedApps"] = excludedApps;
    out["includedApps"] = includedApps;
    out["appMode"] = toRaw(appMode);
    out["delimiters"] = delimiters;
    out["globalPrefix"] = globalPrefix;
    out["inlineSearchTrigger"] = inlineSearchTrigger;
    out["terminators"] = terminators.toJson();
    out["libraryPrefixMigrated"] = libraryPrefixMigrated;
    out["defaultTiming"] = toRaw(defaultTiming);
    out["defaultCaseMode"] = toRaw(defaultCaseMode);
    out["pasteboardThreshold"] = pasteboardThreshold;
    out["injectionOverrides"] = std::move(overrides);
    out["feedbackSound"] = feedbackSound;
    out["feedbackIconFlash"] = feedbackIconFlash;
    out["undoSeconds"] = undoSeconds;
    out["appearance"] = appearance.toJson();
    out["updates"] = updates.toJson();
    out["sync"] = sync.toJson();
    out["suggestions"] = suggestions.toJson();
    out["logRetentionDays"] = logRetentionDays;
    out["aiProvider"] = toRaw(aiProvider);
    out["scriptsEnabled"] = scriptsEnabled;
    out["autoPickedShortcut"] = autoPickedShortcut;
    out["dismissedShortcutConflicts"] = dismissedShortcutConflicts;
    out["typingSpeed"] = typingSpeed;
    out["launchAtLoginDefaulted"] = launchAtLoginDefaulted;
    out["welcomeStep"] = welcomeStep;
    // The unknown keys gathered by fromJson are written back, so a read-then-write round trip
    // keeps keys that this version does not know.
    encodeUnknownFields(out, extra);
    return out;
}

Result<Settings, DecodeError> Settings::fromJson(const nlohmann::json& value)
{
    using namespace jsonread;
    // Built once, on the first call; C++ makes this static initialization thread-safe.
    // unknownFields uses it to decide which keys go into `extra`.
    static const std::set<std::string_view> known(knownKeys.begin(), knownKeys.end());
    return decoding<Settings>([&] {
        const Json& obj = object(value);
        Settings s;
        // Assigns only when optional yields a value, so a missing key keeps the member's default
        // from `Settings s`. A present key of the wrong shape makes the converter fail and with it
        // the whole decode.
        const auto read = [&](std::string_view key, auto& field, auto convert) {
            if (auto v = optional(obj, key, convert)) {
                field = std::move(*v);
            }
        };
        read("expansionEnabled", s.expansionEnabled, boolean);
        // Entries under other keys than the two columns are dropped, but
        // must still be well-formed.
        read("sort", s.sort, [](const Json& sortValue) {
            std::map<SortColumn, SortSpec> out;
            // object() demands that "sort" hold an object; an array or scalar there rejects the
            // settings.
            for (const auto& [key, orderValue] : object(sortValue).items()) {
                // Named again for the lambda: clang before 16 cannot capture a
                // structured binding, and the fuzz builds use clang.
                SortSpec order = inKey(key, [&value = orderValue] { return record<SortSpec>(value); });
                if (const auto column = fromRaw<SortColumn>(key)) {
                    out[*column] = order;
                }
            }
            return out;
        });
        read("hasShownPermissions", s.hasShownPermissions, boolean);
        read("hasSeenWelcome", s.hasSeenWelcome, boolean);
        read("showInDock", s.showInDock, boolean);
        read("excludedApps", s.excludedApps, strings);
        read("includedApps", s.includedApps, strings);
        read("appMode", s.appMode, enumeration<AppMode>);
        read("delimiters", s.delimiters, jsonread::string);
        read("globalPrefix", s.globalPrefix, jsonread::string);
        read("inlineSearchTrigger", s.inlineSearchTrigger, jsonread::string);
        read("terminators", s.terminators, record<Terminators>);
        read("libraryPrefixMigrated", s.libraryPrefixMigrated, boolean);
        read("defaultTiming", s.defaultTiming, enumeration<ExpansionTiming>);
        read("defaultCaseMode", s.defaultCaseMode, enumeration<CaseMode>);
        read("pasteboardThreshold", s.pasteboardThreshold, integer);
        // Each value must be one of the InjectionChoice spellings. Because JSON object keys are
        // unique, no application id can overwrite another entry here.
        read("injectionOverrides", s.injectionOverrides, [](const Json& overrides) {
            std::map<std::string, InjectionChoice> out;
            for (const auto& [app, choice] : object(overrides).items()) {
                out[app] = inKey(app, [&value = choice] { return enumeration<InjectionChoice>(value); });
            }
            return out;
        });
        read("feedbackSound", s.feedbackSound, jsonread::string);
        read("feedbackIconFlash", s.feedbackIconFlash, boolean);
        // Read with `number`, so fractional seconds such as 2.5 are accepted. The counts around it
        // use `integer`.
        read("undoSeconds", s.undoSeconds, number);
        read("appearance", s.appearance, record<AppearanceSettings>);
        read("updates", s.updates, record<UpdateSettings>);
        read("sync", s.sync, record<SyncSettings>);
        read("suggestions", s.suggestions, record<SuggestionSettings>);
        read("logRetentionDays", s.logRetentionDays, integer);
        read("aiProvider", s.aiProvider, enumeration<AIRequest::Provider>);
        read("scriptsEnabled", s.scriptsEnabled, boolean);
        read("autoPickedShortcut", s.autoPickedShortcut, boolean);
        read("dismissedShortcutConflicts", s.dismissedShortcutConflicts, strings);
        read("typingSpeed", s.typingSpeed, integer);
        read("launchAtLoginDefaulted", s.launchAtLoginDefaulted, boolean);
        read("welcomeStep", s.welcomeStep, integer);
        // Every key outside knownKeys is kept verbatim for toJson to write back.
        s.extra = unknownFields(obj, known);
        return s;
    });
}

} // namespace typlark::core
