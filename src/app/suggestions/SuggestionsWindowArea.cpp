// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/suggestions/SuggestionsWindowArea.h"

#include "app/expansion/ExpansionController.h"
#include "app/suggestions/EngineSuggestionCapture.h"
#include "app/suggestions/SuggestionEngine.h"
#include "app/suggestions/SuggestionsWindow.h"
#include "core/FlightRecorder.h"
#include "shortcuts/InstalledApps.h"

namespace typlark::app {

std::unique_ptr<SuggestionCapture> SuggestionsWindowArea::makeCapture()
{
    if (!m_engine) {
        return nullptr;
    }
    return std::make_unique<EngineSuggestionCapture>(*m_engine);
}

int SuggestionsWindowArea::pendingCount() const
{
    return m_engine ? static_cast<int>(m_engine->pending().size()) : 0;
}

core::Subscription SuggestionsWindowArea::watchPending(std::function<void()> changed)
{
    return m_engine ? m_engine->changed.subscribe(std::move(changed)) : core::Subscription();
}

std::unique_ptr<Area> makeSuggestionsArea(SuggestionsContext context)
{
    return std::make_unique<SuggestionsWindowArea>(std::move(context));
}

SuggestionsWindowArea::SuggestionsWindowArea(SuggestionsContext context)
    : m_context(std::move(context))
{
}

SuggestionsWindowArea::~SuggestionsWindowArea() = default;

void SuggestionsWindowArea::start(std::string_view step)
{
    if (step == "suggestions") {
        SuggestionEngine::Hooks hooks;
        hooks.frontmostAppID = [this]() -> std::optional<std::string> {
            ExpansionController* expansion = m_context.expansion();
            if (!expansion)
                return std::nullopt;
            const auto app = expansion->frontmostApp();
            if (!app || app->id.empty())
                return std::nullopt;
            return app->id;
        };
        hooks.secureInput = [this] {
            ExpansionController* expansion = m_context.expansion();
            if (expansion && expansion->typingIsPrivate())
                return true;
            // A prompt holding the whole keyboard (a password dialog of
            // another application) is private too.
            return m_context.keyboardHeldByOther();
        };
        hooks.setCapturing = [this](bool capturing, int minimum) {
            if (ExpansionController* expansion = m_context.expansion())
                expansion->tap().setCapturing(capturing, minimum);
        };
        hooks.rebuildMatcher = [this] {
            if (ExpansionController* expansion = m_context.expansion())
                expansion->rebuildMatcher();
        };
        m_engine = std::make_unique<SuggestionEngine>(m_context.store, m_context.recorder, m_context.clock,
                                                      std::move(hooks));
        return;
    }
    if (step == "suggestions apply" && m_engine)
        m_engine->apply();
}

void SuggestionsWindowArea::record(const std::string& phrase)
{
    if (m_engine)
        m_engine->record(phrase);
}

void SuggestionsWindowArea::show()
{
    if (!m_engine)
        return;
    if (!m_window) {
        SuggestionsWindow::Hooks hooks;
        hooks.showEditor = [this](const core::Uuid& id) { m_context.windows.showEditor(id); };
        hooks.openLink = [this](const QUrl& url) { m_context.windows.handleURL(url.toString()); };
        hooks.appName = [](const std::string& id) {
            return shortcuts::InstalledApps(shortcuts::InstalledApps::standardDirectories()).name(id);
        };
        m_window = std::make_unique<SuggestionsWindow>(*m_engine, m_context.store, std::move(hooks));
    }
    m_window->refresh();
    m_context.windows.present(m_window.get());
    m_context.windows.registerWindow("suggestions", m_window.get());
}

} // namespace typlark::app
