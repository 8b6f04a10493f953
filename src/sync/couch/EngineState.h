// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace typlark::sync::couch {

// A change waiting to be sent: save or delete the document of a group.
struct PendingChange {
    enum class Kind { save, remove };
    Kind kind = Kind::save;
    std::string id;
    bool operator==(const PendingChange&) const = default;
};

// What the engine keeps between runs (`engine.json`): where it syncs, how
// far it has read the database's changes, and what it has yet to send.
struct EngineState {
    std::string server;
    std::string user;
    std::string database;
    nlohmann::json token; // last_seq of _changes, opaque; null: never read
    std::vector<PendingChange> pending;
    bool saveZone = false; // the database must be created before anything else

    nlohmann::json toJson() const;
    // None when the JSON is not a state this version wrote.
    static std::optional<EngineState> fromJson(const nlohmann::json& json);
    bool operator==(const EngineState&) const = default;
};

} // namespace typlark::sync::couch
