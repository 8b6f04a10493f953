// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/expansion/FillInFormPresenter.h"

#include <algorithm>

#include <QGuiApplication>
#include <QTimer>

#include "app/expansion/FillInFormModel.h"
#include "app/expansion/FillInFormWindow.h"

#include <X11/Xlib.h>

namespace typlark::app {

namespace {

// The X11 window that has the keyboard focus, to give it back later; 0 off
// X11.
unsigned long focusedWindow()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) {
        return 0;
    }
    Window window = 0;
    int revert = 0;
    XGetInputFocus(display, &window, &revert);
    return window > PointerRoot ? window : 0;
}

void giveFocusBack(unsigned long window)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display || window == 0) {
        return;
    }
    // Ask the window manager first (it may refuse a bare focus change), then
    // set the focus ourselves for sessions without one.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // a pager-like request: honoured as the user's
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XFlush(display);
}

} // namespace

struct FillInFormPresenter::Form {
    std::unique_ptr<FormModel> model;
    std::unique_ptr<FormWindowController> window;
    Done done;
    unsigned long previousFocus = 0;
    bool ended = false;
};

FillInFormPresenter::FillInFormPresenter(platform::FocusedElementSource* focus, core::Scheduler& scheduler)
    : m_focus(focus), m_scheduler(scheduler)
{
}

FillInFormPresenter::~FillInFormPresenter()
{
    *m_alive = false;
}

FormWindowController* FillInFormPresenter::newest() const
{
    return m_forms.empty() ? nullptr : m_forms.back()->window.get();
}

void FillInFormPresenter::ask(const core::Snippet& snippet, std::vector<core::FormField> fields, Render render,
                              Done done)
{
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
    raw->previousFocus = focusedWindow();
    raw->model = std::make_unique<FormModel>(snippet, std::move(fields), [render = std::move(render)](const FormModel& model) {
        return render ? render(Values{model.values(), model.sections()}) : std::string();
    });
    std::weak_ptr<bool> alive = m_alive;
    // One keystroke of Escape may reach both the button and the panel: the
    // first call ends the form, later ones find it ended.
    raw->window = std::make_unique<FormWindowController>(
        *raw->model,
        [this, alive, raw] {
            if (!alive.expired()) {
                finish(raw, true);
            }
        },
        [this, alive, raw] {
            if (!alive.expired()) {
                finish(raw, false);
            }
        });
    m_forms.push_back(std::move(form));
    raw->window->present(caret);
}

void FillInFormPresenter::finish(Form* form, bool submitted)
{
    if (form->ended) {
        return;
    }
    form->ended = true;
    form->window->close();
    giveFocusBack(form->previousFocus);

    std::optional<Values> values;
    if (submitted) {
        values = Values{form->model->values(), form->model->sections()};
    }
    Done done = std::move(form->done);
    std::weak_ptr<bool> alive = m_alive;
    m_scheduler.schedule(handBackDelay, [this, alive, form, done = std::move(done), values = std::move(values)] {
        if (alive.expired()) {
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
