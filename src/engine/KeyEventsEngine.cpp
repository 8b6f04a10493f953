// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/KeyEventsEngine.h"

#include "core/Unicode.h"
#include "engine/KeyPoster.h"

namespace typlark::engine {

KeyEventsEngine::KeyEventsEngine(platform::KeyInjector& injector, const core::Clock& clock, std::uint32_t delayMicros,
                                 int chunkSize)
    : m_injector(injector)
    , m_clock(clock)
    , m_delayMicros(delayMicros)
    , m_chunkSize(chunkSize)
{
}

void KeyEventsEngine::expand(const ExpansionRequest& request, OutcomeHandler done)
{
    const auto start = EngineClock::now(m_clock);
    const auto inserted = request.inserted();
    bool nothingPosted = false;
    {
        KeyPoster poster(m_injector, m_delayMicros);
        poster.backspaces(static_cast<int>(request.charactersToDelete()));
        poster.type(inserted, m_chunkSize);
        poster.arrows(KeyPoster::Arrow::left, request.caretBack());
        nothingPosted = poster.posted() == 0;
    }
    if (nothingPosted && !inserted.empty()) {
        done(ExpansionOutcome::failed("could not create key events"));
        return;
    }
    done(ExpansionOutcome::inserted(EngineClock::millis(m_clock, start)));
}

void KeyEventsEngine::undo(const UndoRecord& record, OutcomeHandler done)
{
    const auto start = EngineClock::now(m_clock);
    {
        KeyPoster poster(m_injector, m_delayMicros);
        poster.arrows(KeyPoster::Arrow::right, record.caretBack);
        poster.backspaces(static_cast<int>(core::unicode::graphemeCount(record.inserted)));
        poster.type(record.typedText, m_chunkSize);
    }
    done(ExpansionOutcome::inserted(EngineClock::millis(m_clock, start)));
}

} // namespace typlark::engine
