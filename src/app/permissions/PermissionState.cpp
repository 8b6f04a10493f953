// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/permissions/PermissionState.h"

#include <algorithm>

namespace typlark::app {

// Holds the desktop permission flags read from a PermissionProbe and derives each kind's status,
// note and wording from them. refresh copies the probe's answers through setFlag, which tells
// observers only when a flag changes, then sends the full status map to onStatus. grant marks a
// kind as requesting and, on the scheduler, asks the probe; watch then rechecks up to watchPasses
// times, watchInterval apart, and finish reports through onEvent and, on success, onGranted.
// Launch-time Accessibility and posting values are read once here and feed postEventRefused.
PermissionState::PermissionState(platform::PermissionProbe& probe, core::Scheduler& scheduler)
    : m_probe(probe)
    , m_scheduler(scheduler)
{
    m_accessibilityAtLaunch = m_probe.accessibilityTrusted();
    m_postAtLaunch = m_probe.postPreflight();
    m_blockedReason = m_probe.blockedReason();
    refresh(false);
}

PermissionState::~PermissionState()
{
    // The scheduled grant or watch task captures this, so it is cancelled before the object goes
    // away.
    m_pending.cancel();
}

int PermissionState::addObserver(std::function<void()> observer)
{
    // Ids start at 1 and only grow, so a removed id is not handed out again.
    const int id = m_nextObserver++;
    m_observers.emplace(id, std::move(observer));
    return id;
}

void PermissionState::removeObserver(int id)
{
    m_observers.erase(id);
}

void PermissionState::notifyChanged()
{
    // A copy, so an observer may add or remove observers.
    const auto observers = m_observers;
    // A std::map keyed by id, so observers run in the order they were added.
    for (const auto& [id, observer] : observers) {
        observer();
    }
}

void PermissionState::setFlag(bool& flag, bool value)
{
    // refresh calls this for every flag on each pass, so observers hear only of real changes.
    if (flag != value) {
        flag = value;
        notifyChanged();
    }
}

void PermissionState::refresh(bool probe)
{
    setFlag(m_listenPreflight, m_probe.listenPreflight());
    setFlag(m_accessibilityTrusted, m_probe.accessibilityTrusted());
    setFlag(m_postPreflight, m_probe.postPreflight());
    // The throwaway tap is probed only on request and only while the real tap is not running;
    // otherwise m_listenProbe keeps its last value.
    if (probe && !m_tapRunning) {
        setFlag(m_listenProbe, m_probe.canCreateListenTap());
    }
    // Unlike observers, onStatus gets the full map on every refresh, even when no flag changed.
    reportStatus();
}

void PermissionState::setTapRunning(bool running)
{
    if (m_tapRunning == running) {
        return;
    }
    m_tapRunning = running;
    notifyChanged();
    reportStatus();
}

bool PermissionState::postEventRefused() const
{
    // True only when Accessibility is trusted now and was at launch, while posting is refused now
    // and was at launch; Accessibility granted later in the session therefore never makes it true.
    return m_accessibilityTrusted && !m_postPreflight && m_accessibilityAtLaunch && !m_postAtLaunch;
}

PermissionState::Status PermissionState::status(Kind kind) const
{
    // An ongoing request overrides the real answer, so the row reads Asking even for a kind that
    // is already granted.
    if (m_requesting == kind) {
        return Status::asking;
    }
    switch (kind) {
    case Kind::inputMonitoring:
        return canListen() ? Status::granted : Status::notGranted;
    case Kind::accessibility:
        return m_accessibilityTrusted ? Status::granted : Status::notGranted;
    case Kind::postEvent:
        if (postEventRefused()) {
            return Status::notGranted;
        }
        if (m_postPreflight) {
            return Status::granted;
        }
        // When not refused, Send Keystrokes counts as granted once Accessibility is trusted, even
        // if posting itself is not allowed.
        return m_accessibilityTrusted ? Status::granted : Status::notGranted;
    }
    return Status::notGranted;
}

PermissionState::Statuses PermissionState::statuses() const
{
    Statuses map;
    for (const Kind kind : allKinds) {
        map[kind] = status(kind);
    }
    return map;
}

bool PermissionState::allSatisfied() const
{
    // Only the two required kinds count; postEvent never affects allSatisfied, missing or
    // satisfiedCount.
    return satisfiedCount() == static_cast<int>(switches.size());
}

std::vector<PermissionState::Kind> PermissionState::missing() const
{
    std::vector<Kind> kinds;
    for (const Kind kind : switches) {
        if (status(kind) != Status::granted) {
            kinds.push_back(kind);
        }
    }
    return kinds;
}

int PermissionState::satisfiedCount() const
{
    return static_cast<int>(
        std::count_if(switches.begin(), switches.end(), [this](Kind kind) { return status(kind) == Status::granted; }));
}

std::string PermissionState::countLine() const
{
    // The fixed "2" is the number of required kinds in switches.
    return std::to_string(satisfiedCount()) + " of 2 granted";
}

std::string PermissionState::name(Kind kind)
{
    switch (kind) {
    case Kind::inputMonitoring:
        return "Keyboard Listening";
    case Kind::accessibility:
        return "Accessibility";
    case Kind::postEvent:
        return "Typing Keys";
    }
    return {};
}

std::string PermissionState::purpose(Kind kind)
{
    switch (kind) {
    case Kind::inputMonitoring:
        return "Lets Typlark hear, through the X server, when you type an abbreviation. Nothing you type is stored.";
    case Kind::accessibility:
        return "Lets Typlark swap the abbreviation for the snippet right inside the field you are typing in, through "
               "the "
               "accessibility bus.";
    case Kind::postEvent:
        return name(Kind::accessibility)
            + " is on, but the X server is refusing the keystrokes Typlark types into apps that refuse the swap. "
              "Turn on the X server's XTEST extension.";
    }
    return {};
}

PermissionState::Pane PermissionState::paneFor(Kind kind)
{
    // Every kind except inputMonitoring maps to the Accessibility pane, postEvent included.
    return kind == Kind::inputMonitoring ? Pane::inputMonitoring : Pane::accessibility;
}

std::optional<std::string> PermissionState::note(Kind kind) const
{
    const Status current = status(kind);
    if (current == Status::granted) {
        return std::nullopt;
    }
    if (current == Status::asking) {
        return std::string("The desktop is being asked. This row "
                           "updates on its own.");
    }
    // Advice appears only after Grant was tried for this kind; before that a missing permission
    // has no note.
    if (!m_attempted.contains(kind)) {
        return std::nullopt;
    }
    switch (kind) {
    case Kind::inputMonitoring:
        return std::string("Typlark listens through the X server's RECORD extension, and this display refused it. "
                           "Turn RECORD on in the X server's configuration, then click Re\u2011check. This row updates "
                           "within two seconds.");
    case Kind::accessibility:
        return "Turn on assistive technologies under " + name(Kind::accessibility)
            + " in Settings, and make sure the accessibility bus (at\u2011spi2\u2011core) is installed. This row "
              "updates the "
              "moment you do.";
    case Kind::postEvent:
        return std::string("Turn on the X server's XTEST extension, then relaunch Typlark so it reads it fresh.");
    }
    return std::nullopt;
}

bool PermissionState::offersRelaunch(Kind kind) const
{
    switch (kind) {
    case Kind::postEvent:
        // Send Keystrokes offers a relaunch once a grant was attempted and it is still not
        // granted.
        return status(kind) == Status::notGranted && m_attempted.contains(kind);
    case Kind::accessibility:
        return false;
    case Kind::inputMonitoring:
        return status(kind) == Status::notGranted && m_attempted.contains(kind) && m_listenPreflight;
    }
    return false;
}

std::string PermissionState::list(const std::vector<Kind>& kinds)
{
    std::vector<std::string> names;
    for (const Kind kind : kinds) {
        names.push_back(name(kind));
    }
    // If any name holds " and ", every name is quoted so the joining " and " stays readable.
    const bool quote = std::any_of(names.begin(), names.end(),
                                   [](const std::string& n) { return n.find(" and ") != std::string::npos; });
    if (quote) {
        for (auto& n : names) {
            n = "\u201C" + n + "\u201D";
        }
    }
    // No kinds give an empty string.
    if (names.empty()) {
        return {};
    }
    if (names.size() == 1) {
        return names.front();
    }
    if (names.size() == 2) {
        return names[0] + " and " + names[1];
    }
    std::string joined;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            // Three or more names get a comma before the last: "Keyboard Listening, Accessibility,
            // and Typing Keys"; two give "Keyboard Listening and Accessibility".
            joined += i + 1 == names.size() ? ", and " : ", ";
        }
        joined += names[i];
    }
    return joined;
}

bool PermissionState::canOpen(Kind kind) const
{
    return m_probe.hasPane(paneFor(kind));
}

bool PermissionState::open(Pane pane)
{
    return m_probe.openPane(pane);
}

void PermissionState::report(const std::string& sentence) const
{
    if (onEvent) {
        onEvent(sentence);
    }
}

void PermissionState::reportStatus() const
{
    if (onStatus) {
        onStatus(statuses());
    }
}

void PermissionState::grant(Kind kind)
{
    // One request at a time: a grant for any kind while one runs is ignored and not recorded as
    // attempted.
    if (m_requesting) {
        return;
    }
    m_requesting = kind;
    m_attempted.insert(kind);
    // Observers are told before the request runs, so rows show Asking straight away.
    notifyChanged();
    reportStatus();

    // The request itself runs after grant() has returned, as the flow is
    // asynchronous for its callers.
    m_pending = m_scheduler.schedule(std::chrono::milliseconds(0), [this, kind] {
        switch (kind) {
        case Kind::inputMonitoring: {
            m_probe.requestListen();
            // For Keyboard Listening, success is judged by creating a throwaway tap, and the
            // result is kept in m_listenProbe.
            const bool created = m_probe.canCreateListenTap();
            setFlag(m_listenProbe, created);
            report(name(kind) + (created ? " requested; throwaway tap created" : " requested; throwaway tap refused"));
            break;
        }
        case Kind::accessibility:
            report(std::string("Accessibility requested; trusted=")
                   + (m_probe.requestAccessibility() ? "true" : "false"));
            break;
        case Kind::postEvent:
            report(name(kind) + " requested; granted=" + (m_probe.requestPost() ? "true" : "false"));
            break;
        }
        // Starts the recheck loop at pass 0 once the request has been made.
        watch(kind, 0);
    });
}

void PermissionState::watch(Kind kind, int pass)
{
    m_pending = m_scheduler.schedule(watchInterval, [this, kind, pass] {
        // Cleared so refresh and status see the real answer rather than Asking; it is set again
        // before the next pass so rows keep showing Asking in between.
        m_requesting.reset();
        refresh(kind == Kind::inputMonitoring);
        if (status(kind) == Status::granted) {
            finish(kind, true);
            return;
        }
        // With 8 passes 250 ms apart the watch gives up after about 2 s, the time named in the
        // reports.
        if (pass + 1 >= watchPasses) {
            finish(kind, false);
            return;
        }
        m_requesting = kind;
        watch(kind, pass + 1);
    });
}

void PermissionState::finish(Kind kind, bool grantedDuringWatch)
{
    m_requesting.reset();
    notifyChanged();
    // One more refresh, so a grant landing after the last pass still falls through to "now
    // granted" and onGranted.
    refresh(kind == Kind::inputMonitoring);
    if (!grantedDuringWatch && status(kind) != Status::granted) {
        // When the session is blocked, no settings pane is opened; the reason is reported instead.
        if (!m_blockedReason.empty()) {
            report(name(kind) + " still not granted after 2 s; " + m_blockedReason);
            return;
        }
        // Otherwise the pane opens on its own; without one, the window's note shows the step.
        if (m_probe.openPane(paneFor(kind))) {
            report(name(kind) + " still not granted after 2 s; opening Settings");
        } else {
            report(name(kind)
                   + " still not granted after 2 s; this desktop has no settings for it, so the "
                     "window shows the step");
        }
        return;
    }
    report(name(kind) + " now granted");
    if (onGranted) {
        onGranted(kind);
    }
}

} // namespace typlark::app
