// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/palette/PaletteIndex.h"
#include "app/palette/PaletteSearch.h"
#include "core/Clock.h"
#include "core/Scheduler.h"
#include "core/Signal.h"
#include "core/Uuid.h"

namespace typlark::core {
class FlightRecorder;
class SnippetStore;
} // namespace typlark::core

namespace typlark::app {

// The state behind the search palette: the query, the ranked hits, the
// selected row, a status line, and the actions that end one showing of the
// palette. One per process; reset() on every showing. No Qt: the palette
// window reads it and calls it, and onChange tells the window to redraw.
class PaletteModel {
public:
    static constexpr std::size_t resultLimit = 50;
    static constexpr std::chrono::milliseconds insertDelay{60};

    struct Hooks {
        // Gives the keyboard back to the window the palette was opened over
        // and waits until it has it; done(false) when that window is gone.
        // Empty: done(true) at once.
        std::function<void(std::function<void(bool)> done)> returnFocus;
        // Inserts through the expansion pipeline; done(true) when the use
        // count rose. Empty: nothing lands.
        std::function<void(const core::Snippet& snippet, std::function<void(bool)> done)> insert;
        // Puts plain text on the clipboard.
        std::function<void(const std::string& text)> copyText;
        // Opens the editor on a snippet.
        std::function<void(const core::Uuid& id)> showEditor;
        // Tells the user something the palette can no longer show itself.
        std::function<void(const std::string& sentence)> tell;
        // The name of the application the palette was opened over; empty
        // when there is none or it is Typlark itself.
        std::function<std::string()> targetAppName;
    };

    PaletteModel(core::SnippetStore& store, core::FlightRecorder& recorder, core::Scheduler& scheduler,
                 const core::Clock& clock, Hooks hooks);

    const std::string& query() const { return m_query; }
    // Every assignment searches again, also when the text is the same.
    void setQuery(std::string query);
    const std::vector<PaletteHit>& results() const { return m_results; }
    std::size_t selected() const { return m_selected; }
    const std::optional<std::string>& status() const { return m_status; }
    int generation() const { return m_generation; }

    // Hides the palette (set by the palette window).
    std::function<void()> onDone;
    // Called after the state above changed.
    std::function<void()> onChange;

    void reset();
    void search();
    void moveSelection(int delta);
    void pick(std::size_t index);
    void submit();
    void copySelected();
    void editSelected();
    // For the footer: "the front app" when no name is known.
    std::string frontmostAppName() const;

private:
    bool hasSelection() const { return m_selected < m_results.size(); }
    void changed();
    void done();

    const core::SnippetStore& m_store;
    // The library folded for searching, built on the first search after a
    // change of the store.
    std::optional<PaletteIndex> m_index;
    core::Subscription m_storeSubscription;
    core::FlightRecorder& m_recorder;
    core::Scheduler& m_scheduler;
    const core::Clock& m_clock;
    Hooks m_hooks;
    std::string m_query;
    std::vector<PaletteHit> m_results;
    std::size_t m_selected = 0;
    std::optional<std::string> m_status;
    int m_generation = 0;
};

} // namespace typlark::app
