// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogEntry.h"

#include "app/statistics/RecordFields.h"

namespace typlark::app {

std::optional<LogEntry> LogEntry::fromRecord(const core::FlightFields& record, core::Date start)
{
    const auto at = RecordFields::timestamp(record);
    if (!at || *at < start) {
        return std::nullopt;
    }
    const auto outcome = RecordFields::text(record, "outcome");
    if (!outcome) {
        return std::nullopt;
    }
    LogEntry entry;
    entry.at = *at;
    entry.outcome = outcome->starts_with("undo") ? "undone" : std::string(*outcome);
    if (const auto reason = RecordFields::text(record, "reason")) {
        entry.reason = std::string(*reason);
    }
    if (*outcome == "near-miss") {
        const auto key = RecordFields::text(record, "key");
        const auto fires = RecordFields::text(record, "fires");
        if (key && fires) {
            entry.reason = "you pressed [[" + std::string(*key) + "]]; it fires on " + std::string(*fires);
        }
    }
    entry.label = std::string(RecordFields::text(record, "label").value_or("Snippet"));
    entry.app = std::string(RecordFields::text(record, "app").value_or(""));
    entry.strategy = std::string(RecordFields::text(record, "strategy").value_or(""));
    entry.length = RecordFields::count(record, "expansionLength").value_or(0);
    if (const auto id = RecordFields::text(record, "snippetID")) {
        entry.snippetID = core::Uuid::fromString(*id);
    }
    return entry;
}

} // namespace typlark::app
