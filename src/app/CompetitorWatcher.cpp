// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CompetitorWatcher.h"
#include "app/windows/ExternalLinks.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace typlark::app {

namespace {

// "Espanso" or "AutoKey" for a process name or script path, else empty.
std::string competitorName(std::string_view name)
{
    if (name == "espanso") {
        return "Espanso";
    }
    static constexpr std::array autokey{"autokey", "autokey-gtk", "autokey-qt", "autokey-shell"};
    if (std::find(autokey.begin(), autokey.end(), name) != autokey.end()) {
        return "AutoKey";
    }
    return {};
}

// The name of the AutoKey script a Python interpreter runs: the first
// argument after the interpreter's own options.
std::string scriptName(const std::vector<std::string>& argv)
{
    if (argv.size() < 2) {
        return {};
    }
    const auto script = std::find_if(argv.begin() + 1, argv.end(),
                                     [](const std::string& a) { return !a.starts_with("-"); });
    return script == argv.end() ? std::string() : std::filesystem::path(*script).filename().string();
}

// The competitor `process` is in our session, empty when none. `ours` is
// read once, when the first candidate needs it.
std::string competitorOf(const platform::ProcessList& processes, const platform::ProcessEntry& process,
                         std::optional<platform::SessionTag>& ours)
{
    std::string name = competitorName(process.name);
    if (name.empty() && process.name.starts_with("python")) {
        name = competitorName(scriptName(processes.commandLine(process.id)));
    }
    if (name.empty()) {
        return {};
    }
    if (!ours) {
        ours = processes.ownSession();
    }
    const auto theirs = processes.sessionOf(process.id);
    return theirs && platform::sameGraphicalSession(*ours, *theirs) ? name : std::string();
}

} // namespace

std::vector<Competitor> findCompetitors(const platform::ProcessList& processes)
{
    std::vector<Competitor> found;
    std::optional<platform::SessionTag> ours;
    for (const platform::ProcessEntry& process : processes.userProcesses()) {
        if (std::string name = competitorOf(processes, process, ours); !name.empty()) {
            found.push_back({process.id, std::move(name)});
        }
    }
    return found;
}

CompetitorWatcher::CompetitorWatcher(platform::ProcessList& processes, core::Scheduler& scheduler)
    : m_processes(processes)
    , m_scheduler(scheduler)
{
}

CompetitorWatcher::~CompetitorWatcher()
{
    stop();
}

void CompetitorWatcher::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    check();
    scheduleRecheck();
}

void CompetitorWatcher::stop()
{
    m_started = false;
    m_recheck.cancel();
}

void CompetitorWatcher::scheduleRecheck()
{
    m_recheck = m_scheduler.schedule(std::chrono::duration_cast<std::chrono::milliseconds>(recheckInterval),
                                     m_guard.wrap([this] {
                                         if (!m_started) {
                                             return;
                                         }
                                         check();
                                         scheduleRecheck();
                                     }));
}

std::vector<Competitor> CompetitorWatcher::scan()
{
    const auto newest = m_processes.newestProcessId();
    if (newest && newest == m_newestSeen && m_settled) {
        // No process started since the last look and every one seen has
        // settled: only a competitor found then can have changed (quit).
        const bool unchanged = std::all_of(m_found.begin(), m_found.end(), [&](const Competitor& competitor) {
            const auto entry = m_processes.entryOf(competitor.process.pid);
            return entry && entry->id == competitor.process;
        });
        if (unchanged) {
            return m_found;
        }
    }
    m_newestSeen = newest;
    std::vector<Competitor> found;
    std::optional<platform::SessionTag> ours;
    std::map<std::int32_t, Looked> seen;
    for (const std::int32_t pid : m_processes.processIds()) {
        const auto known = m_seen.find(pid);
        if (known != m_seen.end() && known->second.looks >= settledAfter && known->second.competitor.empty()) {
            // Looked at twice and nothing: not read again while it runs. The
            // kernel hands out pids in turn, so its pid goes to a new process
            // only after all the others up to pid_max have been used, not
            // between two checks.
            seen.emplace(pid, known->second);
            continue;
        }
        const auto entry = m_processes.entryOf(pid);
        if (!entry) {
            // Gone, or another user's: never a competitor of ours, and not
            // asked about again while it runs.
            seen.emplace(pid, Looked{{pid, 0}, {}, settledAfter});
            continue;
        }
        Looked looked;
        looked.id = entry->id;
        // The second look catches a process that was still the shell that
        // started it (before exec) the first time.
        looked.looks = known != m_seen.end() && known->second.id == entry->id ? known->second.looks + 1 : 1;
        looked.competitor = competitorOf(m_processes, *entry, ours);
        if (!looked.competitor.empty()) {
            found.push_back({looked.id, looked.competitor});
        }
        seen.emplace(pid, std::move(looked));
    }
    m_seen = std::move(seen);
    m_settled = std::all_of(m_seen.begin(), m_seen.end(), [](const auto& entry) {
        return entry.second.looks >= settledAfter || !entry.second.competitor.empty();
    });
    m_found = found;
    return found;
}

void CompetitorWatcher::check()
{
    const bool before = isRunning();
    const std::vector<Competitor> found = scan();
    m_running = found.empty() ? std::nullopt : std::optional<Competitor>(found.front());
    if (isRunning() != before && onChange) {
        onChange(isRunning());
    }
}

void CompetitorWatcher::quitCompetitor()
{
    if (!m_running) {
        return;
    }
    if (!m_processes.stop(m_running->process, platform::StopSignal::polite)) {
        m_processes.stop(m_running->process, platform::StopSignal::force);
    }
    m_scheduler.schedule(std::chrono::seconds(1), m_guard.wrap([this] { check(); }));
}

void CompetitorWatcher::confirm()
{
    if (!m_running) {
        return;
    }
    const auto entry = m_processes.entryOf(m_running->process.pid);
    if (!entry || entry->id != m_running->process) {
        check();
    }
}

QString CompetitorWatcher::autostartFolder()
{
    // The XDG base directories: a relative XDG_CONFIG_HOME is to be ignored.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config)) {
        config = QDir::homePath() + QStringLiteral("/.config");
    }
    return config + QStringLiteral("/autostart");
}

bool CompetitorWatcher::openLoginItems()
{
    const QString autostart = autostartFolder();
    if (QDir(autostart).exists() && ExternalLinks::open(QUrl::fromLocalFile(autostart))) {
        return true;
    }
    return ExternalLinks::open(QUrl::fromLocalFile(QFileInfo(autostart).path()));
}

} // namespace typlark::app
