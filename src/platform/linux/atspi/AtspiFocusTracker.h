// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "AccessibilitySwitch.h"
#include "core/Result.h"
#include "platform/ActiveApp.h"
#include "platform/FocusedElement.h"

namespace typlark::platform::atspi {

class AtspiBus;
class AtspiFocusSearch;
class AtspiWorker;

struct AtspiError {
    std::string message() const { return "The accessibility bus is not available."; }
};

// The element that has keyboard focus, looked up over AT-SPI when asked.
//
// It registers no event listener and asks no application for a private
// connection (see AtspiBus): either makes every GTK application report each
// key the user types to the bus, which slows typing everywhere by about a
// millisecond a key. Instead current() asks the frontmost application (its
// process from the X window) at the moment an expansion needs it: one
// request when the field found last time still has the focus
// (AtspiFocusSearch).
//
// Every request runs on one AT-SPI thread (AtspiWorker); callers on any
// thread wait for it at most a short time and otherwise get no element, so
// an application that stopped answering never holds the GUI thread.
class AtspiFocusTracker final : public FocusedElementSource {
public:
    // How long current() and the element's reads wait for an answer: a first
    // look into a large window of a busy application can take a while.
    static constexpr std::chrono::milliseconds answerLimit{1000};
    // How long an edit waits (a delete, an insert and the caret).
    static constexpr std::chrono::milliseconds editLimit{1500};

    // Connects to the accessibility bus and switches accessibility on for
    // other applications (a failure there is kept in switchError()).
    // `activeApp` (may be null: every application's active window is
    // searched) must outlive the tracker.
    static core::Result<std::unique_ptr<AtspiFocusTracker>, AtspiError> start(ActiveApp* activeApp = nullptr);
    // On a bus already connected (a fake one in tests); accessibility is
    // not switched on.
    static std::unique_ptr<AtspiFocusTracker> onBus(std::shared_ptr<const AtspiBus> bus, ActiveApp* activeApp);

    AtspiFocusTracker(const AtspiFocusTracker&) = delete;
    AtspiFocusTracker& operator=(const AtspiFocusTracker&) = delete;
    ~AtspiFocusTracker() override;

    // None when nothing accessible has focus, when the focus is in this very
    // process (asking ourselves would wait on our own GUI thread), or when
    // no answer came in time. Any thread.
    std::unique_ptr<FocusedElement> current() override;
    // The first lookup asks the registry for every application and each
    // one's process, then searches the window; done here at start, a user's
    // first expansion costs what the later ones do.
    void prepare() override;

    const std::optional<AccessibilitySwitchError>& switchError() const { return m_switchError; }

private:
    // The process of the frontmost window: 0 when unknown.
    std::uint32_t frontmostProcess() const;

    AtspiFocusTracker(std::shared_ptr<AtspiWorker> worker, std::shared_ptr<const AtspiBus> bus, ActiveApp* activeApp);

    std::shared_ptr<AtspiWorker> m_worker;
    ActiveApp* m_activeApp;
    // Used on the worker only.
    std::shared_ptr<AtspiFocusSearch> m_search;
    std::optional<AccessibilitySwitchError> m_switchError;
};

} // namespace typlark::platform::atspi
