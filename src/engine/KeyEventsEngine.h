// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include "core/Clock.h"
#include "engine/ExpansionEngine.h"
#include "engine/TypingAhead.h"
#include "platform/KeyInjector.h"

namespace typlark::engine {

class KeyPoster;

// Inserts by typing: Delete presses for the typed text, the text in chunks,
// then Left presses to put the caret in place. Posting is synchronous, so it
// finishes before `expand` returns. Keys the user typed after the
// abbreviation that arrived before the burst (platform::KeyInjector::
// markBurst) are taken out and typed again after the text, so they stay in
// the order they were typed; what the user types during it waits for it
// (the controller holds the keyboard).
class KeyEventsEngine final : public ExpansionEngine {
public:
    KeyEventsEngine(platform::KeyInjector& injector, const core::Clock& clock, std::uint32_t delayMicros, int chunkSize,
                    TypingAhead* typingAhead = nullptr);

    std::string name() const override { return "KeyEvents"; }
    bool canHandle(const std::optional<std::string>&) const override { return true; }
    void expand(const ExpansionRequest& request, OutcomeHandler done) override;
    void undo(const UndoRecord& record, OutcomeHandler done) override;

    std::uint32_t delayMicros() const { return m_delayMicros; }
    int chunkSize() const { return m_chunkSize; }

private:
    void insertWith(KeyPoster& poster, const ExpansionRequest& request, const std::string& ahead) const;

    platform::KeyInjector& m_injector;
    const core::Clock& m_clock;
    std::uint32_t m_delayMicros;
    int m_chunkSize;
    TypingAhead* m_typingAhead;
};

} // namespace typlark::engine
