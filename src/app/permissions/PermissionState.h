// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/Scheduler.h"
#include "platform/PermissionProbe.h"

namespace typlark::app {

// The one model of the three things expansion needs from the desktop:
// listening to keys (Input Monitoring), reading and replacing text in other
// applications (Accessibility) and typing keys (Send Keystrokes). The first
// two are required; the third is optional and never counted as missing.
// Main thread only.
class PermissionState {
public:
    enum class Kind { inputMonitoring, accessibility, postEvent };
    enum class Status { granted, notGranted, asking };
    using Pane = platform::PermissionProbe::Pane;
    using Statuses = std::map<Kind, Status>;

    static constexpr std::array<Kind, 3> allKinds{Kind::inputMonitoring, Kind::accessibility, Kind::postEvent};
    // The required permissions.
    static constexpr std::array<Kind, 2> switches{Kind::inputMonitoring, Kind::accessibility};

    // Reads the launch values, then refreshes without probing.
    PermissionState(platform::PermissionProbe& probe, core::Scheduler& scheduler);
    ~PermissionState();
    PermissionState(const PermissionState&) = delete;
    PermissionState& operator=(const PermissionState&) = delete;

    void refresh(bool probe);

    Status status(Kind kind) const;
    Statuses statuses() const;
    bool allSatisfied() const;
    std::vector<Kind> missing() const;
    int satisfiedCount() const;
    std::string countLine() const;

    bool canListen() const { return m_tapRunning || m_listenProbe || m_listenPreflight; }
    bool postEventRefused() const;

    std::optional<std::string> note(Kind kind) const;
    bool offersRelaunch(Kind kind) const;
    // Why nothing can be granted in this session, or empty.
    std::string blockedReason() const { return m_blockedReason; }

    // Starts the grant flow unless one is running; returns at once.
    void grant(Kind kind);
    // Opens the desktop's settings at the pane; false when there is none.
    bool open(Pane pane);
    // Whether the desktop has settings where this permission is granted.
    bool canOpen(Kind kind) const;

    // Written by the expansion controller when the keystroke tap starts or stops.
    void setTapRunning(bool running);
    bool tapRunning() const { return m_tapRunning; }

    const std::set<Kind>& attempted() const { return m_attempted; }
    std::optional<Kind> requesting() const { return m_requesting; }

    static std::string name(Kind kind);
    static std::string purpose(Kind kind);
    static Pane paneFor(Kind kind);
    // The names joined as an English sentence list ("A and B", "A, B, and C"),
    // each in curly quotes when one of them holds " and ".
    static std::string list(const std::vector<Kind>& kinds);

    // Callbacks set by the owner.
    std::function<void(const std::string&)> onEvent;
    std::function<void(const Statuses&)> onStatus;
    std::function<void(Kind)> onGranted;

    // Observers told whenever anything shown about the permissions may have
    // changed (a plain list: this header is included next to Qt's `emit`).
    int addObserver(std::function<void()> observer);
    void removeObserver(int id);

    // Grant watch: up to 8 checks, 0.25 s apart.
    static constexpr int watchPasses = 8;
    static constexpr std::chrono::milliseconds watchInterval{250};

private:
    void setFlag(bool& flag, bool value);
    void notifyChanged();
    void report(const std::string& sentence) const;
    void reportStatus() const;
    void watch(Kind kind, int pass);
    void finish(Kind kind, bool grantedDuringWatch);

    platform::PermissionProbe& m_probe;
    core::Scheduler& m_scheduler;
    bool m_listenPreflight = false;
    bool m_accessibilityTrusted = false;
    bool m_postPreflight = false;
    bool m_listenProbe = false;
    bool m_tapRunning = false;
    std::set<Kind> m_attempted;
    std::optional<Kind> m_requesting;
    bool m_accessibilityAtLaunch = false;
    bool m_postAtLaunch = false;
    std::string m_blockedReason;
    core::TaskHandle m_pending;
    std::map<int, std::function<void()>> m_observers;
    int m_nextObserver = 1;
};

} // namespace typlark::app
