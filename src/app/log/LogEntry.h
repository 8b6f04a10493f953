// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/Date.h"
#include "core/FlightFields.h"
#include "core/Uuid.h"

namespace typlark::app {

// An entry's fields as they stand in the record they are read from, before
// anything is copied: the log reads a month of records to show a screenful,
// and keeps each distinct text once.
struct LogEntryView {
    core::Date at{};
    // "Snippet" when the record has no label text.
    std::string_view label;
    // Empty when unknown.
    std::string_view app;
    std::string_view strategy;
    // "undone" for every undo outcome, else the record's word unchanged.
    std::string_view outcome;
    // The record's own reason, unless a near miss names both keys.
    std::optional<std::string_view> reason;
    // A near miss's key pressed and the key its snippet fires on, when the
    // record names both.
    std::optional<std::string_view> pressed;
    std::optional<std::string_view> fires;
    std::int64_t length = 0;
    // The text under "snippetID", read as an identifier when shown.
    std::optional<std::string_view> snippetID;

    // The view of a record stamped at or after `start`; none for a record
    // without a readable "ts" (with or without fractional seconds), without
    // an "outcome" text, or from before `start`. Points into `record`.
    static std::optional<LogEntryView> fromRecord(const core::FlightFields& record, core::Date start);
    // The reason the row shows: "you pressed [[K]]; it fires on F" for a
    // near miss naming both keys, else the record's own.
    std::optional<std::string> reasonText() const;
};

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
