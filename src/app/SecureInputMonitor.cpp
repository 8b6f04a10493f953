// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SecureInputMonitor.h"

#include <cmath>

namespace typlark::app {

SecureInputMonitor::SecureInputMonitor(SecureInputSource& source, ProcessDirectory& processes, const core::Clock& clock,
                                       core::Scheduler& scheduler)
    : m_source(source)
    , m_processes(processes)
    , m_clock(clock)
    , m_scheduler(scheduler)
{
}

SecureInputMonitor::~SecureInputMonitor()
{
    // The sampling thread is joined here, before any member it reads is destroyed.
    stop();
}

void SecureInputMonitor::start()
{
    if (m_sampling) {
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        // This clears a stop flag left by an earlier stop(), so a restarted loop runs instead of
        // leaving at once.
        m_stopping = false;
    }
    m_sampling = true;
    // The token is taken here, on the GUI thread that revokes it; the
    // source's signals arrive there too.
    m_sampler.start([this, alive = m_guard.token(), changed = m_guard.wrap([this] { refresh(); })] {
        samplingLoop(alive, changed);
    });
}

void SecureInputMonitor::refresh()
{
    {
        std::lock_guard lock(m_mutex);
        m_dirty = true;
    }
    // The sampling loop wakes and, seeing m_dirty, takes one more sample.
    m_wake.notify_all();
}

void SecureInputMonitor::stop()
{
    if (!m_sampling) {
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        // The flag is set under the lock so the loop's wait predicate cannot miss it; joinAll then
        // waits for samplingLoop to return.
        m_stopping = true;
    }
    m_wake.notify_all();
    m_sampler.joinAll();
    m_sampling = false;
}

void SecureInputMonitor::samplingLoop(const core::LifetimeGuard::Token& alive, std::function<void()> changed)
{
    // The source calls the guarded refresh on its own signals, which sets m_dirty and wakes this
    // loop.
    m_source.watch(std::move(changed));
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        // m_dirty is cleared before sampling, so a refresh() that arrives while sample() runs
        // leads to one more pass and is not lost.
        m_dirty = false;
        // The lock is not held during sample(), so refresh() and stop() never wait on a slow
        // source.
        lock.unlock();
        const SecureInputSample sample = m_source.sample();
        // apply runs through the scheduler, not on this thread, and only while the guard token is
        // still alive.
        m_scheduler.post([this, alive, sample] {
            if (alive) {
                apply(sample);
            }
        });
        lock.lock();
        // The loop sleeps until stop() or refresh(); the predicate also covers spurious wakeups.
        m_wake.wait(lock, [this] { return m_stopping || m_dirty; });
    }
}

void SecureInputMonitor::poll()
{
    apply(m_source.sample());
}

void SecureInputMonitor::apply(const SecureInputSample& sample)
{
    ++m_polls;
    const bool on = sample.on;
    const std::optional<std::int32_t> pid = on ? sample.pid : std::nullopt;
    // A pid is kept only while input is held. The method is the source's method when held with a
    // pid, methodNoPid when held without one, and methodNone when not held.
    std::string method = on ? (pid ? sample.method : std::string(methodNoPid)) : std::string(methodNone);

    std::optional<std::string> name;
    bool gone = false;
    if (pid) {
        // The name learned earlier for the same pid is the fallback, so a holder that has since
        // exited keeps its name. A fresh appName overrides it, and nameFromHistory is asked only
        // when the process is gone and no name is known.
        if (m_holderPID == pid) {
            name = m_knownName;
        }
        gone = !m_processes.exists(*pid);
        if (auto found = m_processes.appName(*pid)) {
            name = std::move(found);
        } else if (!name && gone && nameFromHistory) {
            name = nameFromHistory(*pid);
        }
    }
    m_holderGone = gone;
    m_knownName = name;

    // A change is a flip of on/off or a different holder pid. heldSince restarts only then, so
    // repeated samples of one hold keep its start time.
    const bool changed = on != m_enabled || pid != m_holderPID;
    if (changed) {
        m_heldSince = on ? std::optional<core::Date>(m_clock.now()) : std::nullopt;
    }
    m_holderIsFrontmost = on && pid && m_processes.frontmostPid() == pid;
    m_enabled = on;
    m_holderPID = pid;
    // Without a known name the holder reads as "pid 4242", for example; with no pid the name is
    // cleared.
    if (name) {
        m_holderName = name;
    } else if (pid) {
        m_holderName = "pid " + std::to_string(*pid);
    } else {
        m_holderName.reset();
    }
    m_method = std::move(method);
    // onChange fires only on a change as defined above; a new name for the same pid updates
    // m_holderName silently.
    if (changed && onChange) {
        onChange(m_enabled, m_holderName, m_holderPID, m_method);
    }
}

std::string SecureInputMonitor::heldForWords() const
{
    // Under 90 s the words are whole seconds, truncated and clamped at zero (89.9 s gives "89
    // seconds"). From 90 s on they are rounded minutes: 150 s gives floor(2.5 + 0.5) = "3
    // minutes".
    const double seconds = m_heldSince ? std::chrono::duration<double>(m_clock.now() - *m_heldSince).count() : 0.0;
    if (seconds < 90) {
        return std::to_string(static_cast<long long>(std::max(0.0, seconds))) + " seconds";
    }
    return std::to_string(static_cast<long long>(std::floor(seconds / 60.0 + 0.5))) + " minutes";
}

bool SecureInputMonitor::looksStuck() const
{
    if (!m_enabled || !m_heldSince) {
        return false;
    }
    const double seconds = std::chrono::duration<double>(m_clock.now() - *m_heldSince).count();
    // Past 10 minutes a hold is always stuck. Under that, a frontmost holder counts as a password
    // field in use, and any other holder counts as stuck after 2 minutes: at 200 s a frontmost
    // holder is not stuck and a background one is.
    if (seconds > 600) {
        return true;
    }
    if (m_holderIsFrontmost) {
        return false;
    }
    return seconds > 120;
}

SecureInputMonitor::RelaunchResult SecureInputMonitor::relaunchHolder(std::function<void(bool launched)> done)
{
    if (!m_holderPID) {
        return RelaunchResult::nothingToDo;
    }
    const std::int32_t pid = *m_holderPID;
    // A screen locker is never touched; only an application whose password
    // field has the focus, and only an ordinary one of this user.
    if (m_method != methodPasswordField || !m_processes.isOrdinaryApp(pid)) {
        return RelaunchResult::notAnOrdinaryApp;
    }
    std::vector<std::string> argv = m_processes.commandLine(pid);
    // Without a command line there would be nothing to start again, so the holder is left running.
    if (argv.empty()) {
        return RelaunchResult::nothingToDo;
    }
    if (!m_processes.terminate(pid)) {
        return RelaunchResult::couldNotStart;
    }

    struct Wait {
        std::int32_t pid;
        std::vector<std::string> argv;
        std::function<void(bool)> done;
        int looks = 0;
    };
    // The wait state is shared by every scheduled step. The step refers to itself only weakly to
    // avoid a reference cycle, while each scheduled lambda holds a strong copy that keeps it alive
    // until it runs.
    auto wait = std::make_shared<Wait>(Wait{pid, std::move(argv), std::move(done), 0});
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, alive = m_guard.token(), wait, weakStep = std::weak_ptr<std::function<void()>>(step)] {
        if (!alive) {
            return;
        }
        // The step checks up to 20 times, 250 ms apart (about 5 s), then launches whether or not
        // the old process has exited.
        if (m_processes.exists(wait->pid) && wait->looks < 20) {
            ++wait->looks;
            if (auto next = weakStep.lock()) {
                m_scheduler.schedule(std::chrono::milliseconds(250), [next] { (*next)(); });
            }
            return;
        }
        // Started again also when it did not quit in time.
        const bool launched = m_processes.launch(wait->argv);
        if (wait->done) {
            wait->done(launched);
        }
    };
    // relaunched is returned as soon as the first check is queued; whether the launch worked
    // reaches the caller only through done.
    m_scheduler.schedule(std::chrono::milliseconds(0), [step] { (*step)(); });
    return RelaunchResult::relaunched;
}

} // namespace typlark::app
