// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/couch/EngineState.h"

namespace typlark::sync::couch {

using Json = nlohmann::json;

// Each pending change is written as a one-member object, {"save": id} or {"delete": id}, in queue
// order. fromJson accepts only that exact shape, so the two functions must change together.
Json EngineState::toJson() const
{
    Json pendingJson = Json::array();
    for (const auto& change : pending) {
        pendingJson.push_back(Json{{change.kind == PendingChange::Kind::save ? "save" : "delete", change.id}});
    }
    return Json{{"server", server}, {"user", user},           {"database", database},
                {"token", token},   {"pending", pendingJson}, {"saveZone", saveZone}};
}

// Only three things make the whole state fail: input that is not an object, or a missing or
// non-string server, user or database. Everything else falls back instead. The token stays null,
// saveZone stays false, and pending entries with a bad shape are dropped one at a time.
std::optional<EngineState> EngineState::fromJson(const Json& json)
{
    if (!json.is_object()) {
        return std::nullopt;
    }
    EngineState state;
    const auto text = [&](const char* key, std::string& into) {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_string()) {
            return false;
        }
        into = it->get<std::string>();
        return true;
    };
    if (!text("server", state.server) || !text("user", state.user) || !text("database", state.database)) {
        return std::nullopt;
    }
    const auto token = json.find("token");
    // Only a string or integer token is kept. Any other type, such as a float or an object, leaves
    // the token null.
    if (token != json.end() && (token->is_string() || token->is_number_integer() || token->is_number_unsigned())) {
        state.token = *token;
    }
    const auto saveZone = json.find("saveZone");
    // Anything but a JSON true reads as false, including the string "true".
    state.saveZone = saveZone != json.end() && saveZone->is_boolean() && saveZone->get<bool>();
    const auto pending = json.find("pending");
    if (pending != json.end() && pending->is_array()) {
        for (const auto& item : *pending) {
            // An entry with no keys or with two keys, such as {"save":"a","delete":"b"}, is
            // skipped, since its kind would be ambiguous.
            if (!item.is_object() || item.size() != 1) {
                continue;
            }
            const auto first = item.begin();
            const std::string key = first.key();
            const Json& value = first.value();
            if (!value.is_string() || (key != "save" && key != "delete")) {
                continue;
            }
            state.pending.push_back(
                {key == "save" ? PendingChange::Kind::save : PendingChange::Kind::remove, value.get<std::string>()});
        }
    }
    return state;
}

} // namespace typlark::sync::couch
