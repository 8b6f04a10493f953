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
#include <thread>
#include <vector>

#include "core/Clock.h"
#include "core/Date.h"
#include "core/Scheduler.h"
#include "platform/ActiveApp.h"

namespace typlark::app {

// What one look at the desktop found. On Linux nothing like a secure event
// input switch exists; input counts as held while the screen is locked or a
// password field has accessibility focus, and the holder is the locker or
// that field's application.
struct SecureInputSample {
    bool on = false;
    std::optional<std::int32_t> pid;
    // Which look found it: methodNone, methodPasswordField,
    // methodScreenSaver, methodLogind or methodNoPid.
    std::string method = "none";

    bool operator==(const SecureInputSample&) const = default;
};

inline constexpr const char* methodNone = "none";
inline constexpr const char* methodPasswordField = "AT-SPI password field";
inline constexpr const char* methodScreenSaver = "org.freedesktop.ScreenSaver";
inline constexpr const char* methodLogind = "logind LockedHint";
inline constexpr const char* methodNoPid = "enabled but no PID exposed";

// Takes samples; called on the monitor's own thread, never the GUI thread,
// since a look may wait on D-Bus.
class SecureInputSource {
public:
    virtual ~SecureInputSource() = default;
    virtual SecureInputSample sample() = 0;
};

// What the monitor needs to know about processes (a fake in tests).
class ProcessDirectory {
public:
    virtual ~ProcessDirectory() = default;
    // False only when the process surely does not exist (ESRCH).
    virtual bool exists(std::int32_t pid) const = 0;
    // A readable name for the process, none when unknown.
    virtual std::optional<std::string> appName(std::int32_t pid) const = 0;
    // The process of the window that has keyboard focus.
    virtual std::optional<std::int32_t> frontmostPid() const = 0;
    // True for an ordinary desktop application of this user, the only kind
    // the relaunch action may touch.
    virtual bool isOrdinaryApp(std::int32_t pid) const = 0;
    // The command line that starts the process again (argv), empty when unknown.
    virtual std::vector<std::string> commandLine(std::int32_t pid) const = 0;
    virtual bool terminate(std::int32_t pid) = 0;
    virtual bool launch(const std::vector<std::string>& argv) = 0;
};

// Publishes whether input is held, by whom and since when. The expansion
// gate refuses to expand while it is on. The sampling runs on a thread of
// its own; each sample is handed to the GUI thread through `postToMain`
// (callable from any thread; empty: queued to the Qt application object).
class SecureInputMonitor {
public:
    using ChangeCallback = std::function<void(bool enabled, const std::optional<std::string>& holderName,
                                              std::optional<std::int32_t> holderPID, const std::string& method)>;

    using PostToMain = std::function<void(std::function<void()>)>;

    SecureInputMonitor(SecureInputSource& source, ProcessDirectory& processes, const core::Clock& clock,
                       core::Scheduler& scheduler, PostToMain postToMain = {});
    ~SecureInputMonitor();
    SecureInputMonitor(const SecureInputMonitor&) = delete;
    SecureInputMonitor& operator=(const SecureInputMonitor&) = delete;

    // Set before start().
    std::function<std::optional<std::string>(std::int32_t pid)> nameFromHistory;
    ChangeCallback onChange;

    // Starts the sampling thread (every 0.5 s); a second call does nothing.
    void start();
    // Stops and joins the sampling thread; safe to call twice or before start().
    void stop();
    bool isRunning() const { return m_thread.joinable(); }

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
    void samplingLoop();

    SecureInputSource& m_source;
    ProcessDirectory& m_processes;
    const core::Clock& m_clock;
    core::Scheduler& m_scheduler;
    PostToMain m_postToMain;

    bool m_enabled = false;
    std::optional<std::int32_t> m_holderPID;
    std::optional<std::string> m_holderName;
    std::optional<std::string> m_knownName;
    bool m_holderGone = false;
    std::string m_method = "none";
    int m_polls = 0;
    std::optional<core::Date> m_heldSince;
    bool m_holderIsFrontmost = false;

    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

// The Linux source: the screen lock over D-Bus (logind's LockedHint, then
// org.freedesktop.ScreenSaver) and a password field with AT-SPI focus.
std::unique_ptr<SecureInputSource> makeDesktopSecureInputSource();
// /proc for processes, `activeApp` for the focused window's process (none:
// the holder never counts as frontmost).
std::unique_ptr<ProcessDirectory> makeProcessDirectory(std::unique_ptr<platform::ActiveApp> activeApp);

} // namespace typlark::app
