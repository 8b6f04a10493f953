// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>

#include "app/Area.h"
#include "app/AreaContexts.h"
#include "core/LifetimeGuard.h"
#include "core/WorkerThreads.h"

namespace typlark::platform {
class TextEditorLauncher;
}

namespace typlark::app {

class WelcomeWindowController;

// The welcome window, made on first use and kept for the process.
class WelcomeWindowArea : public WelcomeArea {
public:
    explicit WelcomeWindowArea(WelcomeContext context);
    ~WelcomeWindowArea() override;

    using WelcomeArea::show;
    void show(std::optional<int> pane) override;

    // None before the first show.
    WelcomeWindowController* controller() const { return m_controller.get(); }

private:
    void make();

    WelcomeContext m_context;
    std::unique_ptr<platform::TextEditorLauncher> m_editor;
    // Answers from background work find the area gone through this.
    core::LifetimeGuard m_guard;
    std::unique_ptr<WelcomeWindowController> m_controller;
    // Last, so joined first: no job outlives the context it answers to.
    core::WorkerThreads m_jobs;
};

std::unique_ptr<Area> makeWelcomeArea(WelcomeContext context);

} // namespace typlark::app
