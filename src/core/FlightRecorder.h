// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "DiagnosticState.h"
#include "DiagnosticStateWriter.h"
#include "FlightLog.h"
#include "StoreLayout.h"
#include "Uuid.h"

namespace typlark::core {

// The application's own diagnostics inside the library folder: the event log
// diagnostics/flight.jsonl (one JSON object per line, rotated by size) and the
// state snapshot diagnostics/state.json. Nothing leaves the computer.
//
// May be called from any thread: one lock guards the state and every change
// to the log files. Nothing here throws or reports an error; only a failed
// append reaches the system log.
class FlightRecorder {
public:
    using Kind = FlightKind;

    // Test seams; the defaults are the system clock and syslog(3).
    struct Hooks {
        std::function<Date()> now;
        std::function<void(std::string_view)> systemLog;
    };

    // One expansion attempt, recorded by its lengths only: no line ever holds
    // the text that was typed or inserted.
    struct Expansion {
        std::optional<Uuid> snippetID = std::nullopt;
        std::optional<std::string> label = std::nullopt;
        std::int64_t abbreviationLength = 0;
        std::int64_t expansionLength = 0;
        std::optional<std::string> app = std::nullopt;
        std::string strategy = {};
        std::string outcome = {};
        std::optional<std::string> reason = std::nullopt;
        double milliseconds = 0;
    };

    // Touches no file: the folder and the log appear with the first event.
    FlightRecorder(StoreLayout layout, std::int64_t maxBytes, std::int64_t keepRotations, Hooks hooks = {});

    FlightRecorder(const FlightRecorder&) = delete;
    FlightRecorder& operator=(const FlightRecorder&) = delete;

    const StoreLayout& layout() const { return m_layout; }
    std::int64_t maxBytes() const { return m_log.maxBytes(); }
    std::int64_t keepRotations() const { return m_log.keepRotations(); }
    std::filesystem::path logFile() const;
    std::filesystem::path stateFile() const;

    // A copy of the live state.
    DiagnosticState state() const;
    // state.json is written on a thread of its own, a moment after each
    // commit; this returns once it holds every commit made before the call.
    // Destroying the recorder flushes too.
    void flushState();

    void record(Kind kind, std::string_view message, const FlightDetails& details = {}) noexcept;

    void launch(std::string_view version, std::string_view build) noexcept;
    void permission(std::string_view permission, std::string_view status) noexcept;
    void secureInput(bool enabled, const std::optional<std::string>& holder, std::optional<std::int64_t> pid,
                     std::string_view method) noexcept;
    void expansion(const Expansion& expansion) noexcept;
    void nearMiss(const std::optional<Uuid>& snippetID, const std::optional<std::string>& label,
                  std::string_view trigger, std::string_view key, std::string_view fires,
                  const std::optional<std::string>& app) noexcept;
    // context + ": " + the error's sentence; leaves the state alone.
    void error(std::string_view context, std::string_view description) noexcept;
    template <typename E>
    requires requires(const E& e)
    {
        {
            e.message()
            } -> std::convertible_to<std::string>;
    }
    void error(std::string_view context, const E& e) noexcept
    {
        try {
            error(context, std::string(e.message()));
        } catch (...) {
        }
    }

    // Changes the state under the lock and rewrites state.json. The change
    // must be short and must not call the recorder (the lock is not
    // recursive).
    void update(const std::function<void(DiagnosticState&)>& change) noexcept;

    // Every readable event, oldest first; with kinds, events of other known
    // kinds are left out. Reads without the lock.
    std::vector<nlohmann::json> entries(const std::optional<std::set<Kind>>& kinds = std::nullopt) const noexcept;
    // The events from `since` on, newest first, as FlightLog reads them:
    // what a window showing those days reads. Reads without the lock.
    void readNewestFirst(const std::optional<std::set<Kind>>& kinds, Date since,
                         const std::function<bool(const FlightFields&)>& visit) const noexcept;

    // Removes events older than the given days; returns how many went.
    std::int64_t sweep(std::int64_t days, Date now) noexcept;

    // Empties the log; the state file stays. The sentence says why the log
    // could not be emptied.
    Result<void, std::string> clear() noexcept;

private:
    Date now() const;
    void commitLocked();

    StoreLayout m_layout;
    Hooks m_hooks;
    mutable std::mutex m_mutex;
    FlightLog m_log; // guarded by m_mutex, except for reading
    DiagnosticState m_state; // guarded by m_mutex
    DiagnosticStateWriter m_stateWriter;
};

} // namespace typlark::core
