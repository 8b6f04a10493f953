// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CompetitorWatcher.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

namespace typlark::app {

namespace {

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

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
        const uid_t self = getuid();
        for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
            const std::string pidText = entry.path().filename().string();
            if (pidText.empty() || !std::all_of(pidText.begin(), pidText.end(), ::isdigit)) {
                continue;
            }
            struct stat info {};
            if (::stat(entry.path().c_str(), &info) != 0 || info.st_uid != self) {
                continue;
            }
            std::string comm = readFile(entry.path() / "comm");
            if (!comm.empty() && comm.back() == '\n') {
                comm.pop_back();
            }
            std::string name = competitorName(comm);
            if (name.empty() && comm.starts_with("python")) {
                // AutoKey is a Python program: its script is the first
                // argument after the interpreter's own options.
                const std::string cmdline = readFile(entry.path() / "cmdline");
                std::size_t start = cmdline.find('\0');
                while (name.empty() && start != std::string::npos && start + 1 < cmdline.size()) {
                    const std::size_t end = cmdline.find('\0', start + 1);
                    const std::string argument = cmdline.substr(start + 1, end - start - 1);
                    if (!argument.starts_with("-")) {
                        name = competitorName(std::filesystem::path(argument).filename().string());
                        break;
                    }
                    start = end;
                }
            }
            if (!name.empty()) {
                found.push_back({std::stoi(pidText), name});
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
    : m_source(source), m_scheduler(scheduler)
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
    std::weak_ptr<bool> alive = m_alive;
    m_recheck = m_scheduler.schedule(std::chrono::duration_cast<std::chrono::milliseconds>(recheckInterval),
                                     [this, alive] {
                                         if (alive.expired() || !m_started) {
                                             return;
                                         }
                                         check();
                                         scheduleRecheck();
                                     });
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
    std::weak_ptr<bool> alive = m_alive;
    m_scheduler.schedule(std::chrono::seconds(1), [this, alive] {
        if (!alive.expired()) {
            check();
        }
    });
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
