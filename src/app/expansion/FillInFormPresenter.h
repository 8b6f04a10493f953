// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/FormField.h"
#include "core/LifetimeGuard.h"
#include "core/Scheduler.h"
#include "core/Snippet.h"
#include "platform/FocusedElement.h"
#include "platform/WindowFocus.h"

namespace typlark::app {

class FormModel;
class FormWindowController;

// Shows the fill-in form for the expansion pipeline: at the caret of the
// focused field, taking the keyboard focus from the application the user was
// typing in and giving it back when the form ends. The answers are handed
// over 140 ms after that, once the application has the focus again.
// Several forms may be open at once (one per running expansion).
class FillInFormPresenter {
public:
    using Values = std::pair<std::map<std::string, std::string>, std::map<std::string, bool>>;
    using Render = std::function<std::string(const Values&)>;
    using Done = std::function<void(std::optional<Values>)>;

    static constexpr auto handBackDelay = std::chrono::milliseconds(140);

    // `focus` may be null (no caret: the form is centred). `windows` hands
    // the keyboard focus back to the window that had it (none off X11).
    FillInFormPresenter(platform::FocusedElementSource* focus, core::Scheduler& scheduler,
                        std::unique_ptr<platform::WindowFocus> windows);
    ~FillInFormPresenter();
    FillInFormPresenter(const FillInFormPresenter&) = delete;
    FillInFormPresenter& operator=(const FillInFormPresenter&) = delete;

    // `done` runs once: with the values after Expand, with none after
    // Cancel, Escape or the close button. `submitted` runs at Expand, before
    // the focus goes back.
    void ask(const core::Snippet& snippet, std::vector<core::FormField> fields, Render render, Done done,
             std::function<void()> submitted = {});

    std::size_t openForms() const { return m_forms.size(); }
    // The panel of the newest open form (tests).
    FormWindowController* newest() const;

private:
    struct Form;
    void finish(Form* form, bool submitted);

    platform::FocusedElementSource* m_focus;
    core::Scheduler& m_scheduler;
    std::unique_ptr<platform::WindowFocus> m_windows;
    std::vector<std::unique_ptr<Form>> m_forms;
    core::LifetimeGuard m_guard;
};

} // namespace typlark::app
