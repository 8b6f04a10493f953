// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DesktopExpansion.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QWindow>

#include <unistd.h>

#include "core/SnippetStore.h"
#include "engine/AXReplaceEngine.h"
#include "platform/InputMethodState.h"
#include "platform/UnavailableKeyInjector.h"
#include "platform/linux/CanberraSoundPlayer.h"
#include "platform/linux/DesktopEntries.h"
#include "platform/linux/QtClipboard.h"
#include "platform/linux/QtWindowIds.h"
#include "platform/linux/X11ActiveApp.h"
#include "platform/linux/X11KeyInjector.h"
#include "platform/linux/X11KeyTap.h"
#include "platform/linux/atspi/AtspiFocusTracker.h"

namespace typlark::app {

namespace {

// No X display: nothing is frontmost.
class NoActiveApp final : public platform::ActiveApp {
public:
    // Stands in when X11ActiveApp::open fails, so activeApp() still has an object to return; every
    // question gets "none frontmost".
    std::optional<platform::AppIdentity> frontmost() override { return std::nullopt; }
};

// The engines are made before the controller whose listener sees the keys
// typed ahead; this hands their questions on once it exists.
class TypingAheadRelay final : public engine::TypingAhead {
public:
    // Until the constructor points `tap` at the controller's tap, and again once the destructor
    // clears it, this answers an empty string rather than nullopt: nothing typed ahead.
    std::optional<std::string> since(std::uint32_t mark) override
    {
        return tap ? tap->typedAhead(mark) : std::optional<std::string>(std::string());
    }
    // Not owned: set at the end of the constructor to the controller's tap and cleared in the
    // destructor before the controller is destroyed.
    KeystrokeTap* tap = nullptr;
};

} // namespace

// `activeApp` and `focus` point either at the objects shared through the Context or at
// `ownActiveApp`/`ownFocus`; `clock` and `scheduler` are borrowed from the Context and must
// outlive this.
struct DesktopExpansion::Platform {
    std::unique_ptr<platform::KeyInjector> keys;
    std::unique_ptr<platform::ActiveApp> ownActiveApp;
    platform::ActiveApp* activeApp = nullptr;
    std::unique_ptr<platform::FocusedElementSource> ownFocus;
    platform::FocusedElementSource* focus = nullptr;
    std::unique_ptr<platform::Clipboard> clipboard;
    std::unique_ptr<platform::Clipboard> primary;
    std::unique_ptr<platform::SoundPlayer> sounds;
    std::unique_ptr<platform::InputMethodState> inputMethod = platform::makeDesktopInputMethodState();
    TypingAheadRelay typingAhead;
    const core::Clock* clock = nullptr;
    core::Scheduler* scheduler = nullptr;
};

// Null only when the Context shared none and AtspiFocusTracker::start failed as well.
platform::FocusedElementSource* DesktopExpansion::focus() const
{
    return m_platform->focus;
}

// Any strategy other than accessibility, or accessibility without a focus source, gets a null
// accessibility engine. Unlike the one the constructor makes, this engine gets no typing-ahead
// source.
std::unique_ptr<engine::ExpansionRouter> DesktopExpansion::routerFor(engine::Strategy strategy)
{
    auto& p = *m_platform;
    std::unique_ptr<engine::ExpansionEngine> accessibility;
    if (strategy == engine::Strategy::accessibility && p.focus) {
        accessibility = std::make_unique<engine::AXReplaceEngine>(*p.focus, *p.scheduler, *p.clock);
    }
    // The latency bench types with nothing ahead of it.
    return engine::ExpansionRouter::only(
        strategy, {*p.keys, *p.clipboard, *p.clock, *p.scheduler, nullptr, p.primary.get()}, std::move(accessibility));
}

// Never null once the constructor has run: the shared reader, X11ActiveApp, or NoActiveApp.
platform::ActiveApp& DesktopExpansion::activeApp()
{
    return *m_platform->activeApp;
}

// The order matters: the key poster comes first because its client id base is handed to the tap,
// and the frontmost reader comes before the focus tracker, which is started with it. The engines
// come before the controller, and the relay is pointed at its tap only after the controller
// exists.
DesktopExpansion::DesktopExpansion(Context context)
    : m_platform(std::make_unique<Platform>())
{
    auto& p = *m_platform;
    p.clock = &context.clock;
    p.scheduler = &context.scheduler;
    // Stays 0 without an X connection; only a nonzero base is passed to the tap below.
    std::uint32_t ourIdBase = 0;
    platform::X11KeyInjector* x11Keys = nullptr;
    if (auto x11 = platform::X11KeyInjector::open(nullptr, &context.scheduler)) {
        ourIdBase = x11->clientIdBase();
        x11Keys = x11.get();
        p.keys = std::move(x11);
    } else {
        // Posting then fails with noConnection instead of the application refusing to start.
        p.keys = std::make_unique<platform::UnavailableKeyInjector>(platform::PostError::Code::noConnection);
    }
    p.activeApp = context.activeApp;
    // Only when the Context shared none is one opened here and owned.
    if (!p.activeApp) {
        if (auto active = platform::X11ActiveApp::open(
                nullptr, platform::DesktopEntries(platform::DesktopEntries::standardDirectories()),
                &context.scheduler)) {
            p.ownActiveApp = std::move(active);
        } else {
            p.ownActiveApp = std::make_unique<NoActiveApp>();
        }
        p.activeApp = p.ownActiveApp.get();
    }
    p.focus = context.focus;
    if (!p.focus) {
        // When the tracker cannot start, `focus` stays null and no accessibility engine is made
        // below.
        if (auto tracker = platform::atspi::AtspiFocusTracker::start(p.activeApp)) {
            p.ownFocus = std::move(tracker).value();
            p.focus = p.ownFocus.get();
        }
    }
    p.clipboard = std::make_unique<platform::QtClipboard>();
    // A second clipboard on the primary selection, handed to the engines beside the regular one.
    p.primary = std::make_unique<platform::QtClipboard>(platform::QtClipboard::Selection::primary);
    p.sounds = std::make_unique<platform::CanberraSoundPlayer>();

    std::unique_ptr<engine::ExpansionEngine> accessibility;
    if (p.focus) {
        // Given the relay, which answers "nothing typed ahead" until the controller's tap is
        // attached at the end of the constructor.
        accessibility = std::make_unique<engine::AXReplaceEngine>(*p.focus, context.scheduler, context.clock,
                                                                  &p.typingAhead);
    }
    auto router = engine::ExpansionRouter::standard(
        {*p.keys, *p.clipboard, context.clock, context.scheduler, &p.typingAhead, p.primary.get()},
        std::move(accessibility));

    // Hooks the caller set are kept; only the empty ones are filled with the desktop's own.
    auto hooks = std::move(context.hooks);
    if (!hooks.clipboardText) {
        // nullopt when there is no GUI clipboard or its text is a null QString; an empty but
        // non-null text gives an empty string.
        hooks.clipboardText = []() -> std::optional<std::string> {
            const auto* clipboard = QGuiApplication::clipboard();
            if (!clipboard) {
                return std::nullopt;
            }
            const QString text = clipboard->text();
            return text.isNull() ? std::nullopt : std::optional<std::string>(text.toStdString());
        };
    }
    if (!hooks.playSound) {
        // Captures a raw pointer into Platform; the destructor resets the controller, which holds
        // the hooks, before Platform goes.
        hooks.playSound = [sounds = p.sounds.get()](const std::string& name) { sounds->play(name); };
    }
    if (!hooks.inputMethodComposing) {
        hooks.inputMethodComposing = [probe = p.inputMethod.get()]() -> std::optional<bool> {
            return probe->composing();
        };
        // Set only together with the composing probe, so a caller that supplies
        // inputMethodComposing keeps its own watchInputMethod, set or not.
        hooks.watchInputMethod = [probe = p.inputMethod.get()](std::function<void()> changed) {
            return probe->changed.subscribe(std::move(changed));
        };
    }

    if (!hooks.watchOwnFocus) {
        hooks.watchOwnFocus = [](std::function<void(bool)> changed) {
            // Fails under a non-GUI QCoreApplication; then an empty Subscription is returned and
            // `changed` is never called.
            auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
            if (!app) {
                return core::Subscription();
            }
            // Reports the current state at once, before the first change arrives.
            changed(QGuiApplication::focusWindow() != nullptr);
            const auto connection = QObject::connect(app, &QGuiApplication::focusWindowChanged, app,
                                                     [changed](QWindow* window) { changed(window != nullptr); });
            // The returned Subscription carries the disconnect of this connection.
            return core::Subscription([connection] { QObject::disconnect(connection); });
        };
    }

    std::vector<std::uint32_t> ours;
    if (ourIdBase != 0) {
        ours.push_back(ourIdBase);
    }
    // Handed our connection's client id base when the key poster connected, else an empty list.
    auto tap = std::make_unique<platform::X11KeyTap>("", std::move(ours));
    if (x11Keys) {
        // Only a real X11 poster shares modifier state with the tap.
        x11Keys->shareModifiers(tap->modifierHandOver());
    }
    // Takes ownership of the tap and the router; the process id passed is this process's own.
    m_controller = std::make_unique<ExpansionController>(
        ExpansionController::Dependencies{context.store, context.recorder, context.clock, context.scheduler,
                                          *p.activeApp, p.focus, *p.keys, std::move(tap), std::move(router),
                                          context.ownAppID, static_cast<int>(::getpid())},
        std::move(hooks));
    // The first lookup of the focused field is the slow one (every
    // application on the bus and its process): made now, in the background.
    if (p.focus) {
        p.focus->prepare();
    }
    // The same for the first paste: Qt's first read of another
    // application's clipboard and its owner window, without reading it.
    p.clipboard->prepare();
    p.primary->prepare();
    p.typingAhead.tap = &m_controller->tap();
    // A zero mask means Qt reported no window ids, and the tap is then given no ownership test.
    if (const auto ids = platform::qtWindowIds(); ids.mask != 0) {
        m_controller->tap().setOwnWindows([ids](std::uint64_t window) { return ids.owns(window); });
    }
}

DesktopExpansion::~DesktopExpansion()
{
    // The controller (and its listener thread) goes before what it uses.
    m_platform->typingAhead.tap = nullptr;
    // The relay is cleared first so that no question reaches a tap that is being destroyed along
    // with the controller.
    m_controller.reset();
}

} // namespace typlark::app
