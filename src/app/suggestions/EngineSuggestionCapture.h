// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/common/SuggestionCapture.h"

namespace typlark::app {

class SuggestionEngine;

// The suggestion engine as the Suggestions pane sees it.
class EngineSuggestionCapture : public SuggestionCapture {
public:
    explicit EngineSuggestionCapture(SuggestionEngine& engine);

    void apply() override;
    std::int64_t captured() const override;
    void forget() override;

private:
    SuggestionEngine& m_engine;
    core::Subscription m_engineChanged;
};

} // namespace typlark::app
