// SPDX-License-Identifier: GPL-3.0-or-later
// The nested records of the settings.
#include "AppearanceSettings.h"
#include "JSONRead.h"
#include "SuggestionSettings.h"
#include "SyncSettings.h"
#include "UpdateSettings.h"

namespace typlark::core {

// The spelling stored under "theme" in the appearance object.
std::string_view toRaw(AppearanceSettings::Theme theme)
{
    switch (theme) {
    case AppearanceSettings::Theme::system:
        return "system";
    case AppearanceSettings::Theme::light:
        return "light";
    case AppearanceSettings::Theme::dark:
        return "dark";
    }
    return {};
}

// Display labels; toJson never stores them.
std::string_view word(AppearanceSettings::Theme theme)
{
    switch (theme) {
    case AppearanceSettings::Theme::system:
        return "Match computer";
    case AppearanceSettings::Theme::light:
        return "Light";
    case AppearanceSettings::Theme::dark:
        return "Dark";
    }
    return {};
}

nlohmann::json AppearanceSettings::toJson() const
{
    return nlohmann::json{
        {"theme", toRaw(theme)},
        {"editorFontSize", editorFontSize},
        {"editorMonospaced", editorMonospaced},
        {"showCountInMenuBar", showCountInMenuBar},
        {"highlightTokens", highlightTokens},
    };
}

// Unlike the top-level settings, all five keys here are required. An appearance object missing any
// one of them fails to decode rather than taking defaults.
Result<AppearanceSettings, DecodeError> AppearanceSettings::fromJson(const nlohmann::json& value)
{
    using namespace jsonread;
    return decoding<AppearanceSettings>([&] {
        const Json& obj = object(value);
        AppearanceSettings a;
        a.theme = required(obj, "theme", enumeration<Theme>);
        a.editorFontSize = required(obj, "editorFontSize", number);
        a.editorMonospaced = required(obj, "editorMonospaced", boolean);
        a.showCountInMenuBar = required(obj, "showCountInMenuBar", boolean);
        a.highlightTokens = required(obj, "highlightTokens", boolean);
        return a;
    });
}

// The spelling stored under "channel".
std::string_view toRaw(UpdateSettings::Channel channel)
{
    switch (channel) {
    case UpdateSettings::Channel::stable:
        return "stable";
    case UpdateSettings::Channel::beta:
        return "beta";
    }
    return {};
}

std::string_view word(UpdateSettings::Channel channel)
{
    switch (channel) {
    case UpdateSettings::Channel::stable:
        return "Released versions";
    case UpdateSettings::Channel::beta:
        return "Betas too";
    }
    return {};
}

// lastCheck is written only when set, and fromJson reads it as optional. An unset value therefore
// round-trips as an absent key.
nlohmann::json UpdateSettings::toJson() const
{
    nlohmann::json out{
        {"automaticallyChecks", automaticallyChecks},
        {"automaticallyDownloads", automaticallyDownloads},
        {"channel", toRaw(channel)},
    };
    if (lastCheck) {
        out["lastCheck"] = iso8601(*lastCheck);
    }
    return out;
}

Result<UpdateSettings, DecodeError> UpdateSettings::fromJson(const nlohmann::json& value)
{
    using namespace jsonread;
    return decoding<UpdateSettings>([&] {
        const Json& obj = object(value);
        UpdateSettings u;
        u.automaticallyChecks = required(obj, "automaticallyChecks", boolean);
        u.automaticallyDownloads = required(obj, "automaticallyDownloads", boolean);
        u.channel = required(obj, "channel", enumeration<Channel>);
        // A missing "lastCheck" yields nullopt; a present one must parse as a date.
        u.lastCheck = optional(obj, "lastCheck", date);
        return u;
    });
}

// The stored spelling is "couchdb" in lower case, which differs from the enumerator's name.
std::string_view toRaw(SyncSettings::Mode mode)
{
    switch (mode) {
    case SyncSettings::Mode::off:
        return "off";
    case SyncSettings::Mode::folder:
        return "folder";
    case SyncSettings::Mode::couchDB:
        return "couchdb";
    }
    return {};
}

std::string_view word(SyncSettings::Mode mode)
{
    switch (mode) {
    case SyncSettings::Mode::off:
        return "Off";
    case SyncSettings::Mode::folder:
        return "A sync folder";
    case SyncSettings::Mode::couchDB:
        return "CouchDB";
    }
    return {};
}

// An empty folderPath means no folder. A non-empty path is returned as given, without checking
// that it exists.
std::optional<std::filesystem::path> SyncSettings::folder() const
{
    if (folderPath.empty()) {
        return std::nullopt;
    }
    return std::filesystem::path(folderPath);
}

nlohmann::json SyncSettings::toJson() const
{
    nlohmann::json out{
        {"mode", toRaw(mode)},        {"folderPath", folderPath}, {"unresolvedConflicts", unresolvedConflicts},
        {"couchServer", couchServer}, {"couchUser", couchUser},   {"couchLibrary", couchLibrary},
    };
    // Omitted when unset, matching the optional read of "lastSync" in fromJson.
    if (lastSync) {
        out["lastSync"] = iso8601(*lastSync);
    }
    return out;
}

Result<SyncSettings, DecodeError> SyncSettings::fromJson(const nlohmann::json& value)
{
    using namespace jsonread;
    return decoding<SyncSettings>([&] {
        const Json& obj = object(value);
        SyncSettings s;
        // The "iCloud" value is checked before the strict enumeration read, which would reject it.
        // Example: {"mode":"iCloud"} decodes as couchDB, and toJson then writes "couchdb".
        const auto mode = obj.find("mode");
        if (mode != obj.end() && mode->is_string() && mode->get<std::string>() == "iCloud") {
            s.mode = Mode::couchDB; // the cloud engine's name before CouchDB
        } else {
            s.mode = required(obj, "mode", enumeration<Mode>);
        }
        s.folderPath = required(obj, "folderPath", jsonread::string);
        // The three couch fields may be missing. They then default to "", "" and "Library", while
        // folderPath and unresolvedConflicts stay required.
        s.couchServer = optional(obj, "couchServer", jsonread::string).value_or("");
        s.couchUser = optional(obj, "couchUser", jsonread::string).value_or("");
        s.couchLibrary = optional(obj, "couchLibrary", jsonread::string).value_or("Library");
        s.lastSync = optional(obj, "lastSync", date);
        s.unresolvedConflicts = required(obj, "unresolvedConflicts", strings);
        return s;
    });
}

nlohmann::json SuggestionSettings::toJson() const
{
    return nlohmann::json{
        {"enabled", enabled},
        {"threshold", threshold},
        {"minimumLength", minimumLength},
        {"excludedApps", excludedApps},
    };
}

Result<SuggestionSettings, DecodeError> SuggestionSettings::fromJson(const nlohmann::json& value)
{
    using namespace jsonread;
    return decoding<SuggestionSettings>([&] {
        const Json& obj = object(value);
        SuggestionSettings s;
        s.enabled = required(obj, "enabled", boolean);
        s.threshold = required(obj, "threshold", integer);
        s.minimumLength = required(obj, "minimumLength", integer);
        s.excludedApps = required(obj, "excludedApps", strings);
        return s;
    });
}

} // namespace typlark::core
