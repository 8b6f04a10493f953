// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CompetitorWatcher.h"

#include <signal.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

#include "platform/linux/ProcFiles.h"

namespace typlark::app {

namespace {

namespace proc = platform::proc;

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

class ProcCompetitorSource final : public CompetitorSource {
public:
    std::vector<Competitor> running() const override
    {
        std::vector<Competitor> found;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
            const std::string pidText = entry.path().filename().string();
            if (pidText.empty() || !std::all_of(pidText.begin(), pidText.end(), ::isdigit)) {
                continue;
            }
            const std::int32_t pid = std::stoi(pidText);
            if (!proc::ownedByUser(pid)) {
                continue;
            }
            const std::string comm = proc::processName(pid);
            std::string name = competitorName(comm);
            if (name.empty() && comm.starts_with("python")) {
                // AutoKey is a Python program: its script is the first
                // argument after the interpreter's own options.
                const std::vector<std::string> argv = proc::commandLine(pid);
                if (argv.size() > 1) {
                    const auto script = std::find_if(argv.begin() + 1, argv.end(),
                                                     [](const std::string& a) { return !a.starts_with("-"); });
                    if (script != argv.end()) {
                        name = competitorName(std::filesystem::path(*script).filename().string());
                    }
                }
            }
            if (!name.empty()) {
                found.push_back({pid, name});
            }
        }
        std::sort(found.begin(), found.end(), [](const Competitor& a, const Competitor& b) { return a.pid < b.pid; });
        return found;
    }

    bool terminate(std::int32_t pid) override { return pid > 0 && ::kill(pid, SIGTERM) == 0; }
    bool forceTerminate(std::int32_t pid) override { return pid > 0 && ::kill(pid, SIGKILL) == 0; }
};

} // namespace

CompetitorWatcher::CompetitorWatcher(CompetitorSource& source, core::Scheduler& scheduler)
    : m_source(source)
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
    const std::vector<Competitor> found = m_source.running();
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
    if (!m_source.terminate(m_running->pid)) {
        m_source.forceTerminate(m_running->pid);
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

std::unique_ptr<CompetitorSource> makeProcCompetitorSource()
{
    return std::make_unique<ProcCompetitorSource>();
}

} // namespace typlark::app
