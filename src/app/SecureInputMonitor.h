// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/Clock.h"
#include "core/Date.h"
#include "core/LifetimeGuard.h"
#include "core/Scheduler.h"
#include "core/WorkerThreads.h"
#include "platform/SecureInput.h"

namespace typlark::app {

// The desktop's side lives in the platform layer.
using platform::makeDesktopSecureInputSource;
using platform::makeProcessDirectory;
using platform::methodLogind;
using platform::methodNone;
using platform::methodNoPid;
using platform::methodPasswordField;
using platform::methodScreenSaver;
using platform::ProcessDirectory;
using platform::SecureInputSample;
using platform::SecureInputSource;

// Publishes whether input is held, by whom and since when. The expansion
// gate refuses to expand while it is on. The sampling runs on a thread of
// its own, once at the start and then only when asked to look again (the
// source's lock signals, the active window changing, refresh()): it never
// polls. Each sample is handed to the GUI thread through the scheduler's
// post().
class SecureInputMonitor {
public:
    using ChangeCallback = std::function<void(bool enabled, const std::optional<std::string>& holderName,
                                              std::optional<std::int32_t> holderPID, const std::string& method)>;

    SecureInputMonitor(SecureInputSource& source, ProcessDirectory& processes, const core::Clock& clock,
                       core::Scheduler& scheduler);
    ~SecureInputMonitor();
    SecureInputMonitor(const SecureInputMonitor&) = delete;
    SecureInputMonitor& operator=(const SecureInputMonitor&) = delete;

    // Set before start().
    std::function<std::optional<std::string>(std::int32_t pid)> nameFromHistory;
    ChangeCallback onChange;

    // Starts the sampling thread; a second call does nothing.
    void start();
    // Takes a new sample soon, on the sampling thread. Any thread.
    void refresh();
    // Stops and joins the sampling thread; safe to call twice or before start().
    void stop();
    bool isRunning() const { return m_sampling; }

    // One observation on the calling thread: sample and apply.
    void poll();
    // Applies a sample taken elsewhere (GUI thread).
    void apply(const SecureInputSample& sample);

    bool enabled() const { return m_enabled; }
    std::optional<std::int32_t> holderPID() const { return m_holderPID; }
    const std::optional<std::string>& holderName() const { return m_holderName; }
    bool holderGone() const { return m_holderGone; }
    const std::string& method() const { return m_method; }
    int polls() const { return m_polls; }
    std::optional<core::Date> heldSince() const { return m_heldSince; }
    bool holderIsFrontmost() const { return m_holderIsFrontmost; }

    // How long input has been held, in words ("12 seconds", "3 minutes").
    std::string heldForWords() const;
    // Whether the hold looks stuck rather than a password field in use.
    bool looksStuck() const;

    enum class RelaunchResult { relaunched, nothingToDo, notAnOrdinaryApp, couldNotStart };
    // Quits the holder and starts it again. Only for an ordinary desktop
    // application of this user, and only after the user confirmed (the
    // caller asks). Waits up to 20 × 0.25 s for it to quit, on the scheduler.
    RelaunchResult relaunchHolder(std::function<void(bool launched)> done = {});

private:
    void samplingLoop(const core::LifetimeGuard::Token& alive, std::function<void()> changed);

    SecureInputSource& m_source;
    ProcessDirectory& m_processes;
    const core::Clock& m_clock;
    core::Scheduler& m_scheduler;

    bool m_enabled = false;
    std::optional<std::int32_t> m_holderPID;
    std::optional<std::string> m_holderName;
    std::optional<std::string> m_knownName;
    bool m_holderGone = false;
    std::string m_method = "none";
    int m_polls = 0;
    std::optional<core::Date> m_heldSince;
    bool m_holderIsFrontmost = false;

    core::LifetimeGuard m_guard;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_dirty = false;
    bool m_sampling = false; // GUI thread only
    // Last member: the sampler is joined before anything it reads goes.
    core::WorkerThreads m_sampler;
};

} // namespace typlark::app
