// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Date.h"
#include "FlightFields.h"
#include "Result.h"

namespace typlark::core {

// The kinds of flight-log events, in their fixed order.
enum class FlightKind { launch, quit, permission, secureInput, expansion, store, backup, menu, window, error };

// The lower-case word written under "kind" ("secure-input" for secureInput).
std::string_view toRaw(FlightKind kind);
// No value for a word that names no kind.
std::optional<FlightKind> flightKindFromRaw(std::string_view word);
const std::array<FlightKind, 10>& allFlightKinds();

// The detail fields of one event.
using FlightDetails = nlohmann::json::object_t;

// One event as one compact JSON line (with its line feed). "ts", "kind" and
// "message" replace detail fields of the same name. No value when a detail
// cannot be written as JSON (a number that is not finite).
std::optional<std::string> encodeFlightLine(Date ts, FlightKind kind, std::string_view message,
                                            const FlightDetails& details);

// The files of the flight log in one folder: the current log "flight.jsonl"
// and the rotated "flight.<n>.jsonl", 1 the most recent. Nothing here locks:
// the recorder serialises every change under its own lock.
class FlightLog {
public:
    FlightLog(std::filesystem::path directory, std::int64_t maxBytes, std::int64_t keepRotations);

    const std::filesystem::path& directory() const { return m_directory; }
    std::int64_t maxBytes() const { return m_maxBytes; }
    std::int64_t keepRotations() const { return m_keepRotations; }
    std::filesystem::path logFile() const;
    std::filesystem::path rotatedFile(std::int64_t n) const;
    // The rotated logs that exist, most recent first.
    std::vector<std::filesystem::path> rotatedFiles() const;

    // Appends one encoded line, rotating first when the line would take a
    // non-empty log past the cap. Returns the reason when the line could not
    // be written; the line is then lost.
    std::optional<std::string> append(std::string_view line);

    // Shifts the rotated logs up by one, dropping the oldest, and moves the
    // current log to "flight.1.jsonl". A move never replaces a file that is
    // already there: a failed step leaves its file where it was.
    void rotate();

    // Every decodable event, oldest file first and in line order. With a set
    // of kinds, drops only events whose "kind" is a known word outside it.
    std::vector<nlohmann::json> entries(const std::optional<std::set<FlightKind>>& kinds = std::nullopt) const;

    // Visits the decodable events newest first (the current log from its
    // last line up, then the rotated logs from the most recent), leaving out
    // kinds as entries() does. Events go in as they happen, so the first one
    // stamped before `since` ends the walk: everything past it is older.
    // `visit` returns false to stop sooner; the fields it gets live until it
    // returns.
    void readNewestFirst(const std::optional<std::set<FlightKind>>& kinds, std::optional<Date> since,
                         const std::function<bool(const FlightFields&)>& visit) const;

    // Deletes rotated logs last modified before the cutoff and current-log
    // events whose "ts" is before it; returns how many went. Days below 1 do
    // nothing.
    std::int64_t sweep(std::int64_t days, Date now);

    // Deletes the rotated logs and empties the current log. The sentence
    // says what could not be deleted or emptied.
    Result<void, std::string> clear();

private:
    std::filesystem::path m_directory;
    std::int64_t m_maxBytes;
    std::int64_t m_keepRotations;
};

} // namespace typlark::core
