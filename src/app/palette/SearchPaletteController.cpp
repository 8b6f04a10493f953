// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/palette/SearchPaletteController.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>

#include "app/palette/PalettePlacement.h"
#include "app/palette/PaletteWindow.h"
#include "core/FlightRecorder.h"
#include "core/SnippetStore.h"

namespace typlark::app {

namespace {

PaletteRect rectOf(const QRect& r)
{
    return {double(r.x()), double(r.y()), double(r.width()), double(r.height())};
}

} // namespace

// The model's hooks forward to the dependencies. targetAppName reads m_targetName, which show sets
// just before resetting the model.
SearchPaletteController::SearchPaletteController(Dependencies dependencies)
    : m_deps(std::move(dependencies))
{
    PaletteModel::Hooks hooks;
    hooks.returnFocus = [this](std::function<void(bool)> done) { returnFocus(std::move(done)); };
    hooks.insert = m_deps.insert;
    hooks.copyText = m_deps.copyText;
    hooks.showEditor = m_deps.showEditor;
    hooks.tell = m_deps.tell;
    hooks.targetAppName = [this] { return m_targetName; };
    m_model = std::make_unique<PaletteModel>(m_deps.store, m_deps.recorder, m_deps.scheduler, m_deps.clock,
                                             std::move(hooks));
}

SearchPaletteController::~SearchPaletteController() = default;

// Builds the window on first use only and wires the model and the window to each other.
void SearchPaletteController::makeWindow()
{
    if (m_window)
        return;
    m_window = std::make_unique<PaletteWindow>(*m_model, [this] { return m_deps.store.snippetCount(); });
    m_model->onChange = [this] { m_window->refresh(); };
    m_model->onDone = [this] { hide(false); };
    // Escape hands focus back to the captured window. Finishing an action and losing focus do not.
    m_window->onEscape = [this] { hide(true); };
    // Another window took the keyboard: it keeps it.
    m_window->onLostFocus = [this] { hide(false); };
    // The palette holds the keyboard, so its own keys see the shortcut.
    m_window->isToggleShortcut = m_deps.isToggleShortcut;
    m_window->onToggleShortcut = [this] { toggle(); };
}

bool SearchPaletteController::visible() const
{
    return m_window && m_window->isVisible();
}

void SearchPaletteController::toggle()
{
    if (visible())
        hide(true);
    else
        show();
}

// The keyboard grab taken in show is released before hiding. Hiding an already hidden palette does
// nothing.
void SearchPaletteController::hide(bool giveFocusBack)
{
    if (!visible())
        return;
    m_window->queryField()->releaseKeyboard();
    m_window->hide();
    if (giveFocusBack)
        returnFocus([](bool) {});
}

// Reports false when there is no focus tracking or no window was captured.
void SearchPaletteController::returnFocus(std::function<void(bool)> done)
{
    if (!m_deps.focus || !m_target) {
        done(false);
        return;
    }
    m_deps.focus->activate(*m_target, std::move(done));
}

void SearchPaletteController::show(std::optional<platform::ScreenRect> caret)
{
    makeWindow();
    // The window under the palette, unless the palette itself is in front.
    if (!visible()) {
        // Captured only when the palette is hidden, so showing again while it is up keeps the
        // original target.
        m_target = m_deps.focus ? m_deps.focus->activeWindow() : std::nullopt;
        const auto name = m_deps.frontmostAppName ? m_deps.frontmostAppName() : std::nullopt;
        m_targetName = name.value_or(std::string());
    }
    // The model is reset on every show, even when the palette is already visible.
    m_model->reset();

    QScreen* screen = QGuiApplication::primaryScreen();
    // Falls back to the first screen when there is no primary screen, and stops without a screen
    // at all.
    if (!screen && !QGuiApplication::screens().isEmpty())
        screen = QGuiApplication::screens().front();
    if (!screen)
        return;

    PalettePoint origin;
    std::string message;
    if (!caret) {
        origin = PalettePlacement::centred(PalettePlacement::width, PalettePlacement::height,
                                           rectOf(screen->availableGeometry()));
        message = "search palette shown";
    } else {
        // Width and height are at least 1, so a caret of zero width still intersects its screen:
        // width 0 becomes 1.
        const QRect caretRect(int(caret->x), int(caret->y), std::max(1, int(caret->width)),
                              std::max(1, int(caret->height)));
        QScreen* target = screen;
        // The first screen the caret touches is used; if none is touched, the primary screen is
        // used.
        for (QScreen* candidate : QGuiApplication::screens()) {
            if (candidate->geometry().intersects(caretRect)) {
                target = candidate;
                break;
            }
        }
        origin = PalettePlacement::below(PalettePlacement::width, PalettePlacement::height,
                                         {caret->x, caret->y, caret->width, caret->height},
                                         rectOf(target->availableGeometry()));
        message = "search palette shown at the caret";
    }
    m_window->move(int(origin.x), int(origin.y));
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    m_window->focusQuery();
    // X hands the keyboard over a moment after the window asks for it, and
    // keys typed right after the shortcut would be lost: hold the keyboard
    // while the palette is up. Once mapped: a grab on an unmapped window fails.
    QTimer::singleShot(0, m_window.get(), [window = m_window.get()] {
        // The palette may have been hidden before the timer fired; a hidden one is not grabbed.
        if (window->isVisible())
            window->queryField()->grabKeyboard();
    });
    m_deps.recorder.record(core::FlightKind::window, message);
    // The native window id is created by winId here, once the window has been shown.
    if (m_deps.registerWindow)
        m_deps.registerWindow("palette", static_cast<std::uint64_t>(m_window->winId()));
}

} // namespace typlark::app
