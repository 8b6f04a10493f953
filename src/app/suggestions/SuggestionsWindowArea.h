// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>

#include "app/Area.h"
#include "app/AreaContexts.h"

namespace typlark::app {

class SuggestionEngine;
class SuggestionsWindow;

// Suggested snippets: the in-memory phrase counter fed by the keystroke
// tap's phrase capture, and its window.
class SuggestionsWindowArea final : public SuggestionsArea {
public:
    explicit SuggestionsWindowArea(SuggestionsContext context);
    ~SuggestionsWindowArea() override;

    // "suggestions": the engine; "suggestions apply": capture follows the
    // settings (the expansion controller exists by then).
    void start(std::string_view step) override;
    void show() override;

    void record(const std::string& phrase) override;
    SuggestionEngine* engine() const { return m_engine.get(); }
    std::unique_ptr<SuggestionCapture> makeCapture() override;
    int pendingCount() const override;
    core::Subscription watchPending(std::function<void()> changed) override;

private:
    SuggestionsContext m_context;
    std::unique_ptr<SuggestionEngine> m_engine;
    std::unique_ptr<SuggestionsWindow> m_window;
};

std::unique_ptr<Area> makeSuggestionsArea(SuggestionsContext context);

} // namespace typlark::app
