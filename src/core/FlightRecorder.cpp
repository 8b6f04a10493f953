// SPDX-License-Identifier: GPL-3.0-or-later
#include "FlightRecorder.h"

#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "OperatingSystem.h"
#include "Unicode.h"

namespace typlark::core {

namespace {

// Default system-log hook. The view is copied into a std::string because syslog needs a
// NUL-terminated C string, and the line goes through "%s" so any percent sign in it is printed as
// it stands rather than read as a conversion.
void writeSystemLog(std::string_view line)
{
    const std::string text(line);
    ::syslog(LOG_ERR, "%s", text.c_str());
}

// A noexcept entry point that lost its work to an exception (memory, a full
// disk) says so in the system log, with how many were lost so far.
void reportDropped(const std::function<void(std::string_view)>& systemLog, std::string_view what) noexcept
{
    // A function-local static, so one count is shared by every recorder and every entry point in
    // the process. It is atomic because these calls come from entry points that have already left
    // the lock, or never took it. The first drop reports 1.
    static std::atomic<std::uint64_t> dropped{0};
    const auto count = ++dropped;
    try {
        systemLog("Typlark flight recorder dropped " + std::string(what) + " (" + std::to_string(count)
                  + " dropped since start)");
    } catch (...) {
        // The system log failed too; the count above still went up.
    }
}

} // namespace

FlightRecorder::FlightRecorder(StoreLayout layout, std::int64_t maxBytes, std::int64_t keepRotations, Hooks hooks)
    : m_layout(std::move(layout))
    , m_hooks(std::move(hooks))
    , m_log(m_layout.diagnosticsDirectory(), maxBytes, keepRotations)
    , m_stateWriter(stateFile())
{
    // Empty hooks fall back to the wall clock and syslog, so later calls through m_hooks.now and
    // m_hooks.systemLog always have a target and never throw std::bad_function_call.
    if (!m_hooks.now) {
        m_hooks.now = [] { return currentDate(); };
    }
    if (!m_hooks.systemLog) {
        m_hooks.systemLog = writeSystemLog;
    }
}

std::filesystem::path FlightRecorder::logFile() const
{
    return m_log.logFile();
}

std::filesystem::path FlightRecorder::stateFile() const
{
    return m_layout.diagnosticsDirectory() / "state.json";
}

Date FlightRecorder::now() const
{
    return m_hooks.now();
}

DiagnosticState FlightRecorder::state() const
{
    // Returns a copy made under the lock, so the caller gets one consistent snapshot even while
    // another thread is inside update().
    std::lock_guard lock(m_mutex);
    return m_state;
}

void FlightRecorder::record(Kind kind, std::string_view message, const FlightDetails& details) noexcept
{
    // An event whose details cannot be encoded (a non-finite number) is dropped here without a
    // system-log line. Only an append failure or an exception is reported.
    try {
        // Time and encoding stay outside the lock; only the append is inside.
        const auto line = encodeFlightLine(now(), kind, message, details);
        if (!line) {
            return;
        }
        std::optional<std::string> failure;
        {
            // The lock serialises the append with sweep() and clear(), which rewrite or remove the
            // same files.
            std::lock_guard lock(m_mutex);
            failure = m_log.append(*line);
        }
        // The failure goes to the system log after the lock is released, so a slow syslog never
        // holds up other writers.
        if (failure) {
            m_hooks.systemLog("Typlark flight recorder append failed: " + *failure);
        }
    } catch (...) {
        reportDropped(m_hooks.systemLog, "an event");
    }
}

// The caller must hold m_mutex. Every state change ends here, so updatedAt always matches the last
// state that was submitted.
void FlightRecorder::commitLocked()
{
    m_state.updatedAt = now();
    m_stateWriter.submit(m_state);
}

void FlightRecorder::flushState()
{
    m_stateWriter.flush();
}

void FlightRecorder::update(const std::function<void(DiagnosticState&)>& change) noexcept
{
    try {
        std::lock_guard lock(m_mutex);
        // If change throws, its partial edits stay in m_state but are not submitted; the next
        // successful commit carries them.
        change(m_state);
        commitLocked();
    } catch (...) {
        reportDropped(m_hooks.systemLog, "a diagnostic state change");
    }
}

void FlightRecorder::launch(std::string_view version, std::string_view build) noexcept
{
    try {
        const std::int64_t pid = ::getpid();
        // The key keeps its historical name; it holds the Linux distribution
        // and kernel.
        record(Kind::launch, "Typlark " + std::string(version) + " (" + std::string(build) + ") launched",
               {{"version", std::string(version)},
                {"build", std::string(build)},
                {"pid", pid},
                {"macOS", operatingSystemDescription()}});
        // Read apart from the event's "ts", so launchedAt can lag the logged launch line by a
        // moment.
        const Date at = now();
        std::lock_guard lock(m_mutex);
        m_state.appVersion = version;
        m_state.build = build;
        m_state.pid = pid;
        m_state.launchedAt = at;
        commitLocked();
    } catch (...) {
        reportDropped(m_hooks.systemLog, "the launch record");
    }
}

void FlightRecorder::permission(std::string_view permission, std::string_view status) noexcept
{
    try {
        record(Kind::permission, std::string(permission) + ": " + std::string(status),
               {{"permission", std::string(permission)}, {"status", std::string(status)}});
        std::lock_guard lock(m_mutex);
        // Keyed by permission name, so a later status for the same permission replaces the earlier
        // one.
        m_state.permissions[std::string(permission)] = status;
        commitLocked();
    } catch (...) {
        reportDropped(m_hooks.systemLog, "a permission event");
    }
}

void FlightRecorder::secureInput(bool enabled, const std::optional<std::string>& holder,
                                 std::optional<std::int64_t> pid, std::string_view method) noexcept
{
    try {
        // "holder" and "holderPID" appear only when known. The message falls back to "unknown"
        // instead.
        FlightDetails details{{"enabled", enabled}, {"method", std::string(method)}};
        if (holder) {
            details["holder"] = *holder;
        }
        if (pid) {
            details["holderPID"] = *pid;
        }
        const std::string message = enabled ? "Secure Input on, held by " + holder.value_or("unknown")
                                            : std::string("Secure Input off");
        record(Kind::secureInput, message, details);
        const Date at = now();
        std::lock_guard lock(m_mutex);
        // The whole secure-input record is replaced, so a missing holder or pid clears the
        // previous one.
        m_state.secureInput = DiagnosticState::SecureInput{enabled, holder, pid, at};
        commitLocked();
    } catch (...) {
        reportDropped(m_hooks.systemLog, "a secure input event");
    }
}

void FlightRecorder::expansion(const Expansion& e) noexcept
{
    try {
        // A missing app is written as "" in the details and the state, but as "unknown app" in the
        // message.
        FlightDetails details{
            {"abbreviationLength", e.abbreviationLength},
            {"expansionLength", e.expansionLength},
            {"app", e.app.value_or("")},
            {"strategy", e.strategy},
            {"outcome", e.outcome},
            {"ms", e.milliseconds},
        };
        if (e.snippetID) {
            details["snippetID"] = e.snippetID->toString();
        }
        if (e.label) {
            details["label"] = *e.label;
        }
        if (e.reason) {
            details["reason"] = *e.reason;
        }
        std::string message = e.strategy + " " + e.outcome + " in " + e.app.value_or("unknown app");
        if (e.reason) {
            message += ": " + *e.reason;
        }
        record(Kind::expansion, message, details);
        const Date at = now();
        std::lock_guard lock(m_mutex);
        // Counts only calls to expansion(). nearMiss() logs under the same kind but leaves this
        // counter alone.
        m_state.expansions += 1;
        m_state.lastExpansion = DiagnosticState::LastExpansion{
            at, e.app.value_or(""), e.strategy, e.outcome, e.expansionLength, e.milliseconds,
        };
        commitLocked();
    } catch (...) {
        reportDropped(m_hooks.systemLog, "an expansion event");
    }
}

void FlightRecorder::nearMiss(const std::optional<Uuid>& snippetID, const std::optional<std::string>& label,
                              std::string_view trigger, std::string_view key, std::string_view fires,
                              const std::optional<std::string>& app) noexcept
{
    try {
        // Shaped like an expansion event, so readers of expansion details need no special case.
        // Outcome "near-miss", strategy "none" and zero lengths and time mark it apart, and
        // abbreviationLength is the grapheme count of the trigger.
        FlightDetails details{
            {"abbreviationLength", static_cast<std::int64_t>(unicode::graphemeCount(trigger))},
            {"expansionLength", 0},
            {"app", app.value_or("")},
            {"strategy", "none"},
            {"outcome", "near-miss"},
            {"ms", 0},
            {"key", std::string(key)},
            {"fires", std::string(fires)},
        };
        if (snippetID) {
            details["snippetID"] = snippetID->toString();
        }
        if (label) {
            details["label"] = *label;
        }
        const std::string message = label.value_or("a snippet") + " did not expand: " + std::string(key)
            + " is not one of its expansion keys (" + std::string(fires) + " is)";
        record(Kind::expansion, message, details);
        const Date at = now();
        std::lock_guard lock(m_mutex);
        m_state.lastNearMiss = DiagnosticState::NearMiss{at, label.value_or(""), std::string(key), std::string(fires)};
        commitLocked();
    } catch (...) {
        reportDropped(m_hooks.systemLog, "a near miss");
    }
}

void FlightRecorder::error(std::string_view context, std::string_view description) noexcept
{
    try {
        // The description reaches the log only through the message, not as a detail field. No
        // state changes.
        record(Kind::error, std::string(context) + ": " + std::string(description),
               {{"context", std::string(context)}});
    } catch (...) {
        reportDropped(m_hooks.systemLog, "an error event");
    }
}

std::vector<nlohmann::json> FlightRecorder::entries(const std::optional<std::set<Kind>>& kinds) const noexcept
{
    try {
        // Reads take no lock, so they can overlap an append. An exception yields an empty list and
        // counts as a dropped read.
        return m_log.entries(kinds);
    } catch (...) {
        reportDropped(m_hooks.systemLog, "a log read");
        return {};
    }
}

void FlightRecorder::readNewestFirst(const std::optional<std::set<Kind>>& kinds, Date since,
                                     const std::function<bool(const FlightFields&)>& visit) const noexcept
{
    try {
        // `since` is always given here, so the walk always stops at the first event stamped before
        // it.
        m_log.readNewestFirst(kinds, since, visit);
    } catch (...) {
        reportDropped(m_hooks.systemLog, "a log read");
    }
}

std::int64_t FlightRecorder::sweep(std::int64_t days, Date now) noexcept
{
    // Checked before locking as well, so a sweep that would do nothing never waits on the lock.
    if (days < 1) {
        return 0;
    }
    try {
        std::lock_guard lock(m_mutex);
        return m_log.sweep(days, now);
    } catch (...) {
        reportDropped(m_hooks.systemLog, "a log sweep");
        return 0;
    }
}

Result<void, std::string> FlightRecorder::clear() noexcept
{
    try {
        std::lock_guard lock(m_mutex);
        // Unlike the other entry points, clear returns exception text as its failure sentence and
        // does not count it as dropped.
        return m_log.clear();
    } catch (const std::exception& e) {
        return std::string(e.what());
    } catch (...) {
        // Anything that is not a std::exception carries no text, so a fixed sentence stands in for
        // it.
        return std::string("The log files could not be reached.");
    }
}

} // namespace typlark::core
