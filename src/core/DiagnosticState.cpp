// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiagnosticState.h"

#include <nlohmann/json.hpp>

namespace typlark::core {

namespace {

using json = nlohmann::json;

// Strict readers: a missing key or a value of another type fails the record.
class Reader {
public:
    explicit Reader(const json& object)
        : m_object(object)
    {
    }

    bool failed() const { return m_failed; }

    const json* find(const char* key, bool optional)
    {
        const auto it = m_object.find(key);
        if (it == m_object.end() || it->is_null()) {
            if (!optional) {
                m_failed = true;
            }
            return nullptr;
        }
        return &*it;
    }

    void read(const char* key, std::string& out) { assign(find(key, false), out); }
    void read(const char* key, bool& out) { assign(find(key, false), out); }
    void read(const char* key, std::int64_t& out) { assign(find(key, false), out); }
    void read(const char* key, double& out) { assign(find(key, false), out); }
    void read(const char* key, Date& out) { assign(find(key, false), out); }

    template <typename T> void readOptional(const char* key, std::optional<T>& out)
    {
        if (const json* value = find(key, true)) {
            T v {};
            assign(value, v);
            out = v;
        }
    }

    void assign(const json* value, std::string& out)
    {
        if (value && value->is_string()) {
            out = value->get<std::string>();
        } else if (value) {
            m_failed = true;
        }
    }
    void assign(const json* value, bool& out)
    {
        if (value && value->is_boolean()) {
            out = value->get<bool>();
        } else if (value) {
            m_failed = true;
        }
    }
    void assign(const json* value, std::int64_t& out)
    {
        if (value && value->is_number_integer()) {
            out = value->get<std::int64_t>();
        } else if (value) {
            m_failed = true;
        }
    }
    void assign(const json* value, double& out)
    {
        if (value && value->is_number()) {
            out = value->get<double>();
        } else if (value) {
            m_failed = true;
        }
    }
    void assign(const json* value, Date& out)
    {
        std::optional<Date> date;
        if (value && value->is_string()) {
            date = parseIso8601(value->get_ref<const std::string&>());
        }
        if (date) {
            out = *date;
        } else if (value) {
            m_failed = true;
        }
    }

private:
    const json& m_object;
    bool m_failed = false;
};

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
        out["lastExpansion"] = {
            { "at", iso8601(lastExpansion->at) },
            { "app", lastExpansion->app },
            { "strategy", lastExpansion->strategy },
            { "outcome", lastExpansion->outcome },
            { "expansionLength", lastExpansion->expansionLength },
            { "ms", lastExpansion->ms },
        };
    }
    if (lastNearMiss) {
        out["lastNearMiss"] = {
            { "at", iso8601(lastNearMiss->at) },
            { "label", lastNearMiss->label },
            { "key", lastNearMiss->key },
            { "fires", lastNearMiss->fires },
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
    if (!object.is_object()) {
        return std::nullopt;
    }
    DiagnosticState s;
    Reader r(object);
    r.read("appVersion", s.appVersion);
    r.read("build", s.build);
    r.read("tapRunning", s.tapRunning);
    r.read("tapMode", s.tapMode);
    r.read("tapRecoveries", s.tapRecoveries);
    r.read("ruleCount", s.ruleCount);
    r.read("imeActive", s.imeActive);
    r.read("expansions", s.expansions);
    if (const json* e = r.find("lastExpansion", true)) {
        if (!e->is_object()) {
            return std::nullopt;
        }
        Reader er(*e);
        LastExpansion last;
        er.read("at", last.at);
        er.read("app", last.app);
        er.read("strategy", last.strategy);
        er.read("outcome", last.outcome);
        er.read("expansionLength", last.expansionLength);
        er.read("ms", last.ms);
        if (er.failed()) {
            return std::nullopt;
        }
        s.lastExpansion = last;
    }
    if (const json* n = r.find("lastNearMiss", true)) {
        if (!n->is_object()) {
            return std::nullopt;
        }
        Reader nr(*n);
        NearMiss miss;
        nr.read("at", miss.at);
        nr.read("label", miss.label);
        nr.read("key", miss.key);
        nr.read("fires", miss.fires);
        if (nr.failed()) {
            return std::nullopt;
        }
        s.lastNearMiss = miss;
    }
    r.read("globalPrefix", s.globalPrefix);
    r.read("terminators", s.terminators);
    r.read("searchShortcut", s.searchShortcut);
    if (const json* list = r.find("shortcutConflicts", false)) {
        if (!list->is_array()) {
            return std::nullopt;
        }
        for (const auto& item : *list) {
            if (!item.is_string()) {
                return std::nullopt;
            }
            s.shortcutConflicts.push_back(item.get<std::string>());
        }
    }
    r.read("textExpanderRunning", s.textExpanderRunning);
    r.read("pid", s.pid);
    r.readOptional("launchedAt", s.launchedAt);
    r.readOptional("updatedAt", s.updatedAt);
    r.read("expansionEnabled", s.expansionEnabled);
    r.read("menuBarState", s.menuBarState);
    if (const json* frame = r.find("statusItemFrame", false)) {
        if (!frame->is_array()) {
            return std::nullopt;
        }
        for (const auto& item : *frame) {
            if (!item.is_number_integer()) {
                return std::nullopt;
            }
            s.statusItemFrame.push_back(item.get<std::int64_t>());
        }
    }
    r.read("statusItemVisible", s.statusItemVisible);
    if (const json* map = r.find("permissions", false)) {
        if (!map->is_object()) {
            return std::nullopt;
        }
        for (const auto& [key, value] : map->items()) {
            if (!value.is_string()) {
                return std::nullopt;
            }
            s.permissions[key] = value.get<std::string>();
        }
    }
    if (const json* secure = r.find("secureInput", false)) {
        if (!secure->is_object()) {
            return std::nullopt;
        }
        Reader sr(*secure);
        sr.read("enabled", s.secureInput.enabled);
        sr.readOptional("holder", s.secureInput.holder);
        sr.readOptional("holderPID", s.secureInput.holderPID);
        sr.readOptional("since", s.secureInput.since);
        if (sr.failed()) {
            return std::nullopt;
        }
    }
    r.read("groupCount", s.groupCount);
    r.read("snippetCount", s.snippetCount);
    r.read("storeRoot", s.storeRoot);
    r.readOptional("lastBackup", s.lastBackup);
    r.readOptional("lastSaveError", s.lastSaveError);
    if (const json* map = r.find("windows", false)) {
        if (!map->is_object()) {
            return std::nullopt;
        }
        for (const auto& [key, value] : map->items()) {
            if (!value.is_number_integer()) {
                return std::nullopt;
            }
            s.windows[key] = value.get<std::int64_t>();
        }
    }
    if (r.failed()) {
        return std::nullopt;
    }
    return s;
}

} // namespace typlark::core
