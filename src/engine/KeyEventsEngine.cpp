// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/KeyEventsEngine.h"

#include "core/Unicode.h"
#include "engine/KeyPoster.h"

namespace typlark::engine {

namespace {

std::string stoppedReason(const platform::PostError& error, bool somePosted)
{
    const std::string rest = somePosted ? "; the rest was left out" : "; nothing was typed";
    if (error.code() == platform::PostError::Code::focusMoved) {
        return "keyboard focus moved to another window" + rest;
    }
    return "the application did not show that it had read the keys typed so far" + rest;
}

} // namespace

KeyEventsEngine::KeyEventsEngine(platform::KeyInjector& injector, const core::Clock& clock, std::uint32_t delayMicros,
                                 int chunkSize, TypingAhead* typingAhead)
    : m_injector(injector)
    , m_clock(clock)
    , m_delayMicros(delayMicros)
    , m_chunkSize(chunkSize)
    , m_typingAhead(typingAhead)
{
}

void KeyEventsEngine::expand(const ExpansionRequest& request, OutcomeHandler done)
{
    const auto start = EngineClock::now(m_clock);
    const auto inserted = request.inserted();
    bool nothingPosted = false;
    bool exact = true;
    std::optional<platform::PostError> stopped;
    std::optional<std::string> ahead = std::string();
    {
        // The burst ends with the poster, before anyone is told.
        KeyPoster poster(m_injector, m_delayMicros);
        exact = m_injector.canTypeExactly(inserted);
        if (!exact) {
            ahead.reset();
        } else if (m_typingAhead) {
            // From here on other keys wait; what came before is in the
            // application already, after the abbreviation.
            ahead = m_typingAhead->since(m_injector.markBurst());
        }
        if (!ahead) {
            nothingPosted = true;
        } else {
            insertWith(poster, request, *ahead);
            nothingPosted = poster.posted() == 0;
            stopped = poster.stopped();
        }
    }
    if (!exact) {
        // Typed, some characters would come out as others: the text goes to
        // an engine that puts it in whole (a terminal's own paste key).
        done(ExpansionOutcome::unsupported(
            "the text lacks more keys than there are spare ones, and this window cannot show it read them"));
        return;
    }
    if (!ahead) {
        done(ExpansionOutcome::failed(TypingAhead::refused));
        return;
    }
    if (stopped) {
        done(ExpansionOutcome::failed(stoppedReason(*stopped, !nothingPosted)));
        return;
    }
    if (nothingPosted && !inserted.empty()) {
        done(ExpansionOutcome::failed("could not create key events"));
        return;
    }
    done(ExpansionOutcome::inserted(EngineClock::millis(m_clock, start), *ahead));
}

void KeyEventsEngine::insertWith(KeyPoster& poster, const ExpansionRequest& request, const std::string& ahead) const
{
    poster.backspaces(static_cast<int>(request.charactersToDelete() + core::unicode::graphemeCount(ahead)));
    poster.type(request.inserted() + ahead, m_chunkSize);
    // The caret stays after what the user typed ahead: their next keys
    // follow it.
    if (ahead.empty()) {
        poster.arrows(KeyPoster::Arrow::left, request.caretBack());
    }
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
