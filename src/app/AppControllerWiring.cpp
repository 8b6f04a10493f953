// SPDX-License-Identifier: GPL-3.0-or-later
// What the permission state, the secure-input monitor and the competitor
// watcher report, recorded and shown in the tray state.
#include "AppController.h"

#include <cmath>

#include "CompetitorWatcher.h"
#include "SecureInputMonitor.h"
#include "core/SnippetStore.h"
#include "platform/linux/DesktopEntries.h"
#include "platform/linux/X11ActiveApp.h"
#include "platform/linux/atspi/AtspiFocusTracker.h"

namespace typlark::app {

// Order matters: the active-app watcher is opened first because the focus tracker, the process
// directory and the secure-input source each take its pointer. The monitor holds references to the
// source, directory, clock and scheduler, so those members must outlive it. The focus tracker is
// kept only when start() succeeds.
void AppController::wireSecureInput()
{
    m_activeApp = platform::X11ActiveApp::open(
        nullptr, platform::DesktopEntries(platform::DesktopEntries::standardDirectories()), m_scheduler);
    if (auto reader = platform::atspi::AtspiFocusTracker::start(m_activeApp.get())) {
        m_focusReader = std::move(reader).value();
    }
    m_processes = makeProcessDirectory(m_activeApp.get());
    m_secureInputSource = makeDesktopSecureInputSource(m_focusReader.get(), m_activeApp.get());
    // Samples arrive from the monitor's thread through the scheduler.
    m_secureInput = std::make_unique<SecureInputMonitor>(*m_secureInputSource, *m_processes, *m_clock, *m_scheduler);
    // Both hooks are set before start(), so they are in place when the monitor begins reporting.
    m_secureInput->nameFromHistory = [this](std::int32_t pid) { return nameFromHistory(pid); };
    m_secureInput->onChange = [this](bool enabled, const std::optional<std::string>& holder,
                                     std::optional<std::int32_t> pid, const std::string& method) {
        // The monitor reports a 32-bit pid; it is widened to the 64-bit form that
        // secureInputChanged takes.
        secureInputChanged(enabled, holder, pid ? std::optional<std::int64_t>(*pid) : std::nullopt, method);
    };
    m_secureInput->start();
    // A password field or a lock is looked for again when the active window
    // changes, never on a timer.
    if (m_activeApp) {
        m_frontmostChanged = m_activeApp->changed.subscribe([this] { m_secureInput->refresh(); });
    }
}

void AppController::wireTextExpander()
{
    m_competitorProcesses = m_options.desktop.processList();
    m_competitor = std::make_unique<CompetitorWatcher>(*m_competitorProcesses, *m_scheduler);
    m_competitor->onChange = [this](bool running) { textExpanderChanged(running); };
    m_competitor->start();
    // The starting state goes into the diagnostic state directly, not through textExpanderChanged,
    // so start-up adds no flight-log entry.
    m_textExpanderRunning = m_competitor->isRunning();
    m_recorder->update(
        [running = m_textExpanderRunning](core::DiagnosticState& state) { state.textExpanderRunning = running; });
}

void AppController::permissionEvent(const std::string& sentence)
{
    record(core::FlightKind::permission, sentence);
}

// A permission is written to the recorder only when it is new or its status differs from the
// previous report. The result is true only on the report where accessibility first reads
// "granted". With a previous accessibility status of denied and a new one of granted, it records
// and returns true; the next identical report records nothing and returns false.
bool AppController::permissionsReported(const std::vector<PermissionReport>& statuses,
                                        const std::string& accessibilityName)
{
    bool accessibilityGranted = false;
    for (const PermissionReport& report : statuses) {
        const auto it = m_lastPermissionStatuses.find(report.name);
        if (it == m_lastPermissionStatuses.end() || it->second != report.status) {
            m_recorder->permission(report.name, report.status);
        }
        if (report.name == accessibilityName && report.status == "granted"
            && (it == m_lastPermissionStatuses.end() || it->second != "granted")) {
            accessibilityGranted = true;
        }
    }
    // Rebuilt from this report alone: a permission missing from it is forgotten, and is recorded
    // again as new if a later report brings it back.
    m_lastPermissionStatuses.clear();
    for (const PermissionReport& report : statuses) {
        m_lastPermissionStatuses[report.name] = report.status;
    }
    refreshMenuBarState();
    return accessibilityGranted;
}

void AppController::secureInputChanged(bool enabled, const std::optional<std::string>& holder,
                                       std::optional<std::int64_t> pid, std::string_view method)
{
    m_recorder->secureInput(enabled, holder, pid, method);
    if (enabled) {
        // A second enable with no release in between restarts the timing and replaces the holder.
        m_lastSecureInputStart = m_clock->now();
        m_lastSecureInputHolder = holder;
    } else {
        // A release with no known start adds no release entry. Held 12.6 s: the sentence says 12
        // seconds (truncated) while heldSeconds is 13 (rounded). No holder gives an empty string.
        if (m_lastSecureInputStart) {
            const double held = std::chrono::duration<double>(m_clock->now() - *m_lastSecureInputStart).count();
            const auto whole = static_cast<std::int64_t>(std::trunc(held));
            const auto rounded = static_cast<std::int64_t>(std::round(held));
            record(core::FlightKind::menu, "Secure Input released after " + std::to_string(whole) + " seconds",
                   {{"heldSeconds", rounded}, {"holder", m_lastSecureInputHolder.value_or(std::string())}});
        }
        m_lastSecureInputStart.reset();
        m_lastSecureInputHolder.reset();
    }
    refreshMenuBarState();
}

void AppController::textExpanderChanged(bool running)
{
    // On Linux the competitor is another expander (Espanso, AutoKey): the
    // record names the one the watcher found, and the same one when it quits.
    if (running && m_competitor && !m_competitor->runningName().empty()) {
        m_competitorName = m_competitor->runningName();
    }
    const std::string name = m_competitorName.empty() ? std::string("Another text expander") : m_competitorName;
    record(core::FlightKind::menu, running ? name + " is running beside Typlark" : name + " quit");
    m_textExpanderRunning = running;
    m_recorder->update([running](core::DiagnosticState& state) { state.textExpanderRunning = running; });
    refreshMenuBarState();
    // Published last, once the stored flag, the diagnostic state and the tray menu all reflect the
    // change.
    competitorChanged.publish();
}

std::optional<std::string> AppController::nameFromHistory(std::int64_t pid) const
{
    // Walks secure-input entries newest first, so the most recent name recorded for the pid wins;
    // none when no entry matches.
    const auto entries = m_recorder->entries(std::set<core::FlightKind>{core::FlightKind::secureInput});
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const auto& entry = *it;
        if (!entry.is_object()) {
            continue;
        }
        const auto holderPID = entry.find("holderPID");
        const auto holder = entry.find("holder");
        if (holderPID == entry.end() || holder == entry.end() || !holderPID->is_number_integer()
            || !holder->is_string()) {
            continue;
        }
        const auto recorded = holderPID->get<std::int64_t>();
        // Recorded pids outside the 32-bit range are skipped, and the comparison is made on 32-bit
        // values.
        if (recorded < INT32_MIN || recorded > INT32_MAX
            || static_cast<std::int32_t>(recorded) != static_cast<std::int32_t>(pid)) {
            continue;
        }
        const auto name = holder->get<std::string>();
        // Holders written as "pid …" are passed over, so an older entry with a real name can
        // answer.
        if (name.rfind("pid ", 0) == 0) {
            continue;
        }
        return name;
    }
    return std::nullopt;
}

} // namespace typlark::app
