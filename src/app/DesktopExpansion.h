// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>

#include "app/expansion/ExpansionController.h"
#include "platform/ActiveApp.h"

namespace typlark::app {

// The expansion controller on the X11 desktop, with the platform objects it
// runs on: the keyboard listener, the key poster, the frontmost-application
// reader, the accessibility focus, the clipboard, the router with its three
// engines, sounds and the input-method probe. Without an X display the
// pieces that need one say so when used (the listener reports that it could
// not start), so the application still runs.
class DesktopExpansion {
public:
    struct Context {
        core::SnippetStore& store;
        core::FlightRecorder& recorder;
        const core::Clock& clock;
        core::Scheduler& scheduler;
        std::string ownAppID;
        // Left empty, clipboardText, playSound and inputMethodComposing get
        // the desktop's own.
        ExpansionController::Hooks hooks;
        // The frontmost-application reader and the accessibility focus
        // reader to share (they must outlive this); null: its own.
        platform::ActiveApp* activeApp = nullptr;
        platform::FocusedElementSource* focus = nullptr;
    };

    explicit DesktopExpansion(Context context);
    ~DesktopExpansion();
    DesktopExpansion(const DesktopExpansion&) = delete;
    DesktopExpansion& operator=(const DesktopExpansion&) = delete;

    ExpansionController& controller() { return *m_controller; }
    // The accessibility focus (the fill-in form opens at its caret); null
    // without an accessibility bus.
    platform::FocusedElementSource* focus() const;
    // A router holding only that engine, on these platform objects (the
    // latency bench times one engine at a time).
    std::unique_ptr<engine::ExpansionRouter> routerFor(engine::Strategy strategy);
    platform::ActiveApp& activeApp();

private:
    struct Platform;
    std::unique_ptr<Platform> m_platform;
    std::unique_ptr<ExpansionController> m_controller;
};

} // namespace typlark::app
