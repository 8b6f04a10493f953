// SPDX-License-Identifier: GPL-3.0-or-later
// The expansion step of the start-up and its stop at quit: the controller
// on the desktop, wired to the permission state, the secure-input state and
// the tray mark.
#include "app/AppController.h"

#include "app/Area.h"
#include "app/DesktopExpansion.h"
#include "app/expansion/AIClient.h"
#include "app/expansion/FillInFormPresenter.h"
#include "app/expansion/ProviderKeys.h"
#include "app/expansion/ScriptRunner.h"
#include "app/menubar/StatusItemController.h"
#include "app/permissions/PermissionState.h"
#include "core/SnippetStore.h"
#include "platform/linux/SecretServiceKeychain.h"
#include "platform/linux/X11WindowFocus.h"

namespace typlark::app {

ExpansionController* AppController::expansion()
{
    return m_expansion ? &m_expansion->controller() : nullptr;
}

void AppController::startExpansion()
{
    // The AI client lives as long as the controller, whether or not
    // expansion runs (the settings page stores and checks the keys).
    m_keychain = std::make_unique<platform::SecretServiceKeychain>(appID());
    m_providerKeys = std::make_unique<ProviderKeys>(*m_keychain);
    // Answers come back through the scheduler; quitting stops the client,
    // which cancels a request still on its way and waits for its worker.
    m_ai = std::make_unique<AIClient>(*m_providerKeys, *m_scheduler);
    m_scripts = std::make_unique<ScriptRunner>(*m_scheduler, desktop().processRunner());
    if (!m_options.expansion) {
        notAvailable("start: expansion controller (no keyboard listener in this run)");
        return;
    }
    ExpansionController::Hooks hooks;
    hooks.tapStarted = [this](bool running, platform::KeyTap::Mode) {
        if (m_permissions) {
            m_permissions->setTapRunning(running);
            m_permissions->refresh(false);
        }
        refreshMenuBarState();
    };
    hooks.isAccessibilityGranted = [this] {
        return !m_permissions
            || m_permissions->status(PermissionState::Kind::accessibility) == PermissionState::Status::granted;
    };
    hooks.secureInputHolder = [this]() -> std::optional<std::string> {
        std::optional<std::string> holder;
        if (!secureInputHeld(holder)) {
            return std::nullopt;
        }
        return holder.value_or(std::string());
    };
    hooks.phrase = [this](const std::string& phrase) {
        if (auto* suggestions = areaAs<SuggestionsArea>(AreaKind::suggestions)) {
            suggestions->record(phrase);
        }
    };
    hooks.showSearchPalette = [this](std::optional<platform::ScreenRect> caret) {
        if (auto* palette = areaAs<PaletteArea>(AreaKind::palette)) {
            palette->showAt(caret);
        } else {
            notAvailable("open: search palette");
        }
    };
    hooks.flash = [this] {
        if (m_statusItem) {
            m_statusItem->flash();
        }
    };
    hooks.askForm = [this](const core::Snippet& snippet, std::vector<core::FormField> fields,
                           std::function<std::string(const ExpansionController::FormValues&)> render,
                           std::function<void(std::optional<ExpansionController::FormValues>)> done,
                           std::function<void()> submitted) {
        m_forms->ask(snippet, std::move(fields), std::move(render), std::move(done), std::move(submitted));
    };
    hooks.runScript = [this](const core::SnippetScript& script, const std::string& body,
                             const ScriptEnvironment& values,
                             std::function<void(ExpansionController::StepResult)> done) {
        m_scripts->run(script, body, values, [done = std::move(done)](ScriptResult result) {
            done(result ? ExpansionController::StepResult(result.value())
                        : ExpansionController::StepResult(StepFailure{result.error().message()}));
        });
    };
    hooks.scriptHeld = [this](const core::Snippet& snippet) -> std::optional<std::string> {
        if (const auto* sync = areaAs<SyncArea>(AreaKind::sync)) {
            return sync->heldScript(snippet);
        }
        return std::nullopt;
    };
    hooks.runAI = [this](const core::AIRequest& request, const std::string& instruction,
                         std::function<void(ExpansionController::StepResult)> done) {
        m_ai->run(request, instruction, [done = std::move(done)](AIResult result) {
            done(result ? ExpansionController::StepResult(result.value())
                        : ExpansionController::StepResult(StepFailure{result.error().message()}));
        });
    };
    DesktopExpansion::Context context{*m_store, *m_recorder, *m_clock, *m_scheduler, appID(), std::move(hooks)};
    context.activeApp = m_activeApp.get();
    context.focus = m_focusReader.get();
    m_expansion = std::make_unique<DesktopExpansion>(std::move(context));
    if (m_permissions) {
        // A grant while running: start the listener, or remake a listen-only
        // one so it can hold keys.
        m_permissions->onGranted = [this, previous = std::move(m_permissions->onGranted)](PermissionState::Kind kind) {
            if (previous) {
                previous(kind);
            }
            if (m_expansion && kind != PermissionState::Kind::postEvent) {
                m_expansion->controller().upgradeTapIfListening();
            }
        };
    }
    m_forms = std::make_unique<FillInFormPresenter>(m_expansion->focus(), *m_scheduler,
                                                    platform::X11WindowFocus::open());
    m_expansion->controller().start();
}

void AppController::rebuildExpansionMatcher()
{
    if (m_expansion) {
        m_expansion->controller().rebuildMatcher();
    }
}

void AppController::stopExpansion()
{
    if (m_expansion) {
        m_expansion->controller().stop();
    }
    // Scripts and AI requests still running end now; their answers are
    // dropped, and no worker outlives the quit.
    if (m_scripts) {
        m_scripts->stop();
    }
    if (m_ai) {
        m_ai->stop();
    }
}

} // namespace typlark::app
