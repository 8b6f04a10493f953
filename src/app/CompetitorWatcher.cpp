// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CompetitorWatcher.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include <QDesktopServices>
#include <QDir>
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

} // namespace

std::vector<Competitor> findCompetitors(const platform::ProcessList& processes)
{
    std::vector<Competitor> found;
    std::optional<platform::SessionTag> ours;
    for (const platform::ProcessEntry& process : processes.userProcesses()) {
        std::string name = competitorName(process.name);
        if (name.empty() && process.name.starts_with("python")) {
            name = competitorName(scriptName(processes.commandLine(process.id)));
        }
        if (name.empty()) {
            continue;
        }
        if (!ours) {
            ours = processes.ownSession();
        }
        const auto theirs = processes.sessionOf(process.id);
        if (theirs && platform::sameGraphicalSession(*ours, *theirs)) {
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

void CompetitorWatcher::check()
{
    const bool before = isRunning();
    const std::vector<Competitor> found = findCompetitors(m_processes);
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

bool CompetitorWatcher::openLoginItems()
{
    const QString autostart = QDir::homePath() + QStringLiteral("/.config/autostart");
    if (QDir(autostart).exists() && QDesktopServices::openUrl(QUrl::fromLocalFile(autostart))) {
        return true;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/.config")));
}

} // namespace typlark::app
