// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogEntry.h"

#include "app/common/RecordFields.h"

namespace typlark::app {

// Any record without a timestamp, dated before start, or lacking an outcome text gives no view.
// The string views refer into record and are valid only while it lives.
std::optional<LogEntryView> LogEntryView::fromRecord(const core::FlightFields& record, core::Date start)
{
    const auto at = RecordFields::timestamp(record);
    if (!at || *at < start) {
        return std::nullopt;
    }
    const auto outcome = RecordFields::text(record, "outcome");
    if (!outcome) {
        return std::nullopt;
    }
    LogEntryView view;
    view.at = *at;
    // Every outcome that begins with "undo" collapses to the single word "undone". Any other
    // outcome is kept unchanged.
    view.outcome = outcome->starts_with("undo") ? std::string_view("undone") : *outcome;
    view.reason = RecordFields::text(record, "reason");
    // A near miss naming both keys drops its stored reason. reasonText later builds the reason
    // from the keys instead.
    if (*outcome == "near-miss") {
        const auto key = RecordFields::text(record, "key");
        const auto fires = RecordFields::text(record, "fires");
        if (key && fires) {
            view.pressed = key;
            view.fires = fires;
            view.reason.reset();
        }
    }
    view.label = RecordFields::text(record, "label").value_or("Snippet");
    view.app = RecordFields::text(record, "app").value_or("");
    view.strategy = RecordFields::text(record, "strategy").value_or("");
    // A missing count reads as 0, which the row and its text treat as "no length".
    view.length = RecordFields::count(record, "expansionLength").value_or(0);
    view.snippetID = RecordFields::text(record, "snippetID");
    return view;
}

std::optional<std::string> LogEntryView::reasonText() const
{
    if (pressed && fires) {
        // For example, pressed "Tab" with fires "Space" gives "you pressed [[Tab]]; it fires on
        // Space". The bracketed key is later split out by reasonPieces in LogListView.cpp and
        // drawn as a key cap.
        return "you pressed [[" + std::string(*pressed) + "]]; it fires on " + std::string(*fires);
    }
    return reason ? std::optional<std::string>(*reason) : std::nullopt;
}

// Copies the view into owning strings, so the entry outlives the record it was read from.
std::optional<LogEntry> LogEntry::fromRecord(const core::FlightFields& record, core::Date start)
{
    const auto view = LogEntryView::fromRecord(record, start);
    if (!view) {
        return std::nullopt;
    }
    LogEntry entry;
    entry.at = view->at;
    entry.label = std::string(view->label);
    entry.app = std::string(view->app);
    entry.strategy = std::string(view->strategy);
    entry.outcome = std::string(view->outcome);
    // The reason comes from reasonText, not from the view's own reason, so near misses get the
    // built key sentence.
    entry.reason = view->reasonText();
    entry.length = view->length;
    if (view->snippetID) {
        entry.snippetID = core::Uuid::fromString(*view->snippetID);
    }
    return entry;
}

} // namespace typlark::app
