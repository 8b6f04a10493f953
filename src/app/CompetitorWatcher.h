// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "core/LifetimeGuard.h"
#include "core/Scheduler.h"
#include "platform/ProcessList.h"

namespace typlark::app {

// Another text expander running beside us (Espanso, AutoKey).
struct Competitor {
    platform::ProcessIdentity process;
    // The name people know it by: "Espanso" or "AutoKey".
    std::string name;

    bool operator==(const Competitor&) const = default;
};

// The competing expanders of this user running in this graphical session
// (the same user's Espanso on another display or over ssh is none of ours),
// lowest pid first: processes named espanso, autokey, autokey-gtk,
// autokey-qt or autokey-shell (AutoKey runs under Python, so an interpreter's
// command line is read too).
std::vector<Competitor> findCompetitors(const platform::ProcessList& processes);

// Notices whether another expander runs, tells its owner when that changes
// and offers the two remedies: quit it now, and open the autostart folder so
// it stops starting at login. Linux has no launch notifications, so start()
// re-checks every two seconds; a check reads the kernel's newest pid and
// lists the processes only when one has started since, reading only those
// it has not seen settle (each one twice): an idle desktop costs one small
// read. GUI thread only.
class CompetitorWatcher {
public:
    static constexpr auto recheckInterval = std::chrono::seconds(2);

    CompetitorWatcher(platform::ProcessList& processes, core::Scheduler& scheduler);
    ~CompetitorWatcher();
    CompetitorWatcher(const CompetitorWatcher&) = delete;
    CompetitorWatcher& operator=(const CompetitorWatcher&) = delete;

    // Called with the new running state when it changes. Set before start().
    std::function<void(bool running)> onChange;

    void start();
    void stop();
    void check();

    bool isRunning() const { return m_running.has_value(); }
    // The first competitor found by the last check.
    const std::optional<Competitor>& running() const { return m_running; }
    // Its name, "Espanso" or "AutoKey"; empty when none runs.
    std::string runningName() const { return m_running ? m_running->name : std::string(); }

    // Quits the competitor (SIGTERM, SIGKILL when that cannot be sent) and
    // checks again one second later. Nothing when none runs; nothing is sent
    // when its pid has since passed to another process.
    void quitCompetitor();
    // Checks again at once when the competitor last found has ended (its
    // pid gone or now another process): a page drawn right after it quit
    // shows no banner for it. Nothing else is read.
    void confirm();
    // The user's autostart folder: $XDG_CONFIG_HOME/autostart, else
    // ~/.config/autostart.
    static QString autostartFolder();
    // Opens the autostart folder in the file manager, where the competitor's
    // login entry lives (its parent when it does not exist); false when
    // nothing could be opened.
    static bool openLoginItems();

private:
    // What a process was found to be.
    struct Looked {
        platform::ProcessIdentity id;
        // The competitor's name; empty for none.
        std::string competitor;
        int looks = 0;
    };
    static constexpr int settledAfter = 2;

    void scheduleRecheck();
    std::vector<Competitor> scan();

    platform::ProcessList& m_processes;
    core::Scheduler& m_scheduler;
    std::optional<Competitor> m_running;
    // By pid, from the last check.
    std::map<std::int32_t, Looked> m_seen;
    // The kernel's newest pid at the last listing, and whether every process
    // then had settled.
    std::optional<std::int32_t> m_newestSeen;
    bool m_settled = false;
    std::vector<Competitor> m_found;
    core::TaskHandle m_recheck;
    bool m_started = false;
    core::LifetimeGuard m_guard;
};

} // namespace typlark::app
