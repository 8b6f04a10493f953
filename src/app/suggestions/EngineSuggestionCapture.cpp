// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/suggestions/EngineSuggestionCapture.h"

#include "app/suggestions/SuggestionEngine.h"

namespace typlark::app {

EngineSuggestionCapture::EngineSuggestionCapture(SuggestionEngine& engine)
    : m_engine(engine)
{
    m_engineChanged = m_engine.changed.subscribe([this] { changed.publish(); });
}

void EngineSuggestionCapture::apply()
{
    m_engine.apply();
}

std::int64_t EngineSuggestionCapture::captured() const
{
    return m_engine.captured();
}

void EngineSuggestionCapture::forget()
{
    m_engine.forgetEverything();
}

} // namespace typlark::app
