// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/Date.h"
#include "core/FlightFields.h"
#include "core/Uuid.h"

namespace typlark::app {

// One row of the expansion log, read from one expansion record.
struct LogEntry {
    // Fresh for every read: a reload gives every entry a new identity.
    // Nil until the log's reload assigns it.
    core::Uuid id;
    core::Date at{};
    // "Snippet" when the record has no label text.
    std::string label;
    // The application id expanded in; empty when unknown.
    std::string app;
    // The engine's raw name; empty when unknown.
    std::string strategy;
    // "inserted", "undone" (every undo outcome), "skipped", "near-miss",
    // "failed", or any other word unchanged.
    std::string outcome;
    std::optional<std::string> reason;
    // Characters inserted, truncated; 0 when the record has no number.
    std::int64_t length = 0;
    std::optional<core::Uuid> snippetID;

    // The entry of a record stamped at or after `start`; none for a record
    // without a readable "ts" (with or without fractional seconds), without
    // an "outcome" text, or from before `start`.
    static std::optional<LogEntry> fromRecord(const core::FlightFields& record, core::Date start);
};

} // namespace typlark::app
