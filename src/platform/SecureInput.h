// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ActiveApp.h"
#include "platform/FocusedElement.h"

namespace typlark::platform {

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
    // From now on calls `changed` on the GUI thread when a sample may differ
    // from the last one (the screen was locked or unlocked). Called on the
    // sampling thread, since it may wait on D-Bus. A source that cannot tell
    // never calls `changed`.
    virtual void watch(std::function<void()> changed) { (void)changed; }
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

// The Linux source: the screen lock over D-Bus (logind's LockedHint, then
// org.freedesktop.ScreenSaver) and a password field with focus, from
// `focus` in the application `activeApp` says is frontmost (either may be
// null; both must outlive the source).
std::unique_ptr<SecureInputSource> makeDesktopSecureInputSource(FocusedElementSource* focus, ActiveApp* activeApp);
// /proc for processes, `activeApp` (which must outlive it) for the focused
// window's process (null: the holder never counts as frontmost).
std::unique_ptr<ProcessDirectory> makeProcessDirectory(ActiveApp* activeApp);

} // namespace typlark::platform
