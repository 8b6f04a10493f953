// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/expansion/FillInFormPresenter.h"

#include <algorithm>

#include <QGuiApplication>
#include <QTimer>

#include "app/expansion/FillInFormModel.h"
#include "app/expansion/FillInFormWindow.h"

namespace typlark::app {

// Everything of one open form. The presenter owns it through m_forms, while the window callbacks
// and the scheduled hand-back hold its raw address, which stays valid until the hand-back erases
// it.
struct FillInFormPresenter::Form {
    std::unique_ptr<FormModel> model;
    std::unique_ptr<FormWindowController> window;
    Done done;
    std::function<void()> submitted;
    std::optional<platform::WindowFocus::WindowId> previousFocus;
    // Set by the first finish(), so submitted, the close, the focus hand-back and done happen at
    // most once per form.
    bool ended = false;
};

FillInFormPresenter::FillInFormPresenter(platform::FocusedElementSource* focus, core::Scheduler& scheduler,
                                         std::unique_ptr<platform::WindowFocus> windows)
    : m_focus(focus)
    , m_scheduler(scheduler)
    , m_windows(std::move(windows))
{
}

FillInFormPresenter::~FillInFormPresenter()
{
    // Revoking the guard makes every window callback and scheduled hand-back that captured this
    // see a dead token and return without touching the presenter.
    m_guard.revoke();
}

FormWindowController* FillInFormPresenter::newest() const
{
    return m_forms.empty() ? nullptr : m_forms.back()->window.get();
}

void FillInFormPresenter::ask(const core::Snippet& snippet, std::vector<core::FormField> fields, Render render,
                              Done done, std::function<void()> submitted)
{
    // Caret bounds are cut to int and kept at least 1 by 1; a zero-width caret at (10.7, 20)
    // becomes QRect(10, 20, 1, h).
    std::optional<QRect> caret;
    if (m_focus) {
        if (auto element = m_focus->current()) {
            if (const auto bounds = element->caretBounds()) {
                caret = QRect(int(bounds->x), int(bounds->y), std::max(1, int(bounds->width)),
                              std::max(1, int(bounds->height)));
            }
        }
    }

    auto form = std::make_unique<Form>();
    Form* raw = form.get();
    raw->done = std::move(done);
    raw->submitted = std::move(submitted);
    // The active window is read before the panel shows; once present() runs, the panel would be
    // the active one.
    raw->previousFocus = m_windows ? m_windows->activeWindow() : std::nullopt;
    raw->model = std::make_unique<FormModel>(
        snippet, std::move(fields), [render = std::move(render)](const FormModel& model) {
            return render ? render(Values{model.values(), model.sections()}) : std::string();
        });
    const auto alive = m_guard.token();
    // One keystroke of Escape may reach both the button and the panel: the
    // first call ends the form, later ones find it ended.
    raw->window = std::make_unique<FormWindowController>(
        *raw->model,
        [this, alive, raw] {
            if (alive) {
                finish(raw, true);
            }
        },
        [this, alive, raw] {
            if (alive) {
                finish(raw, false);
            }
        });
    // Stored before present(), so openForms() and newest() already count the form while it shows.
    m_forms.push_back(std::move(form));
    raw->window->present(caret);
}

void FillInFormPresenter::finish(Form* form, bool submitted)
{
    if (form->ended) {
        return;
    }
    form->ended = true;
    if (submitted && form->submitted) {
        form->submitted();
    }
    // close() goes through the panel's dismiss(), so its closeEvent accepts the close instead of
    // calling cancel again.
    form->window->close();
    if (m_windows && form->previousFocus) {
        m_windows->activate(*form->previousFocus, [](bool) {});
    }

    // Values are copied now and only on submit; a cancel hands nullopt to done.
    std::optional<Values> values;
    if (submitted) {
        values = Values{form->model->values(), form->model->sections()};
    }
    // done moves into the scheduled task, so the task, not the form, owns it from here.
    Done done = std::move(form->done);
    const auto alive = m_guard.token();
    // The task holds the form only by address: it erases the form only if it is still in m_forms,
    // and it calls done in either case.
    m_scheduler.schedule(handBackDelay, [this, alive, form, done = std::move(done), values = std::move(values)] {
        if (!alive) {
            return;
        }
        // The panel goes only now: its own event (the click or key) has
        // long finished.
        const auto found = std::find_if(m_forms.begin(), m_forms.end(),
                                        [form](const std::unique_ptr<Form>& f) { return f.get() == form; });
        if (found != m_forms.end()) {
            m_forms.erase(found);
        }
        if (done) {
            done(values);
        }
    });
}

} // namespace typlark::app
