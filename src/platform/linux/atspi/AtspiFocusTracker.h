// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atspi/atspi.h>

#include <optional>

#include "AccessibilitySwitch.h"
#include "GLibHandles.h"
#include "core/Result.h"
#include "platform/FocusedElement.h"

namespace typlark::platform::atspi {

struct AtspiError {
    std::string message() const { return "The accessibility bus is not available."; }
};

// Keeps the element that has keyboard focus, from AT-SPI focus events, so an
// expansion asks one element instead of walking every application's tree.
// Events arrive through the GLib main context of the thread that started the
// tracker (Qt's event loop runs it on the GUI thread); all calls belong on
// that thread.
class AtspiFocusTracker final : public FocusedElementSource {
public:
    // Connects to the accessibility bus, switches accessibility on for other
    // applications (a failure there is kept in switchError()) and starts
    // following focus.
    static core::Result<std::unique_ptr<AtspiFocusTracker>, AtspiError> start();

    AtspiFocusTracker(const AtspiFocusTracker&) = delete;
    AtspiFocusTracker& operator=(const AtspiFocusTracker&) = delete;
    ~AtspiFocusTracker() override;

    // None when nothing accessible has focus, or when the focus is in this
    // very process (asking ourselves synchronously would block until the
    // call times out).
    std::unique_ptr<FocusedElement> current() override;

    const std::optional<AccessibilitySwitchError>& switchError() const { return m_switchError; }

private:
    AtspiFocusTracker() = default;

    static void onFocusEvent(AtspiEvent* event, void* self);
    void focusChanged(AtspiAccessible* source, bool gained);
    // Looks for the focused element in each application's active window;
    // used only while no focus event has told us where the focus is.
    GObjectPtr<AtspiAccessible> searchFocused() const;

    GObjectPtr<AtspiEventListener> m_listener;
    GObjectPtr<AtspiAccessible> m_focused;
    // The focus is in one of our own windows: nothing to ask anyone, and
    // asking our own process from its GUI thread would wait on itself.
    bool m_focusIsOwn = false;
    std::optional<AccessibilitySwitchError> m_switchError;
};

} // namespace typlark::platform::atspi
