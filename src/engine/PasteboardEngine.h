// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "core/Clock.h"
#include "core/Scheduler.h"
#include "engine/ExpansionEngine.h"
#include "engine/TypingAhead.h"
#include "platform/Clipboard.h"
#include "platform/KeyInjector.h"

namespace typlark::engine {

// Inserts by pasting: offers the text on the clipboard lazily, deletes the
// typed text, sends the paste chord, waits (through the scheduler, so the
// GUI thread keeps serving the clipboard) until the receiving application
// has read the text, then puts the user's clipboard back. A terminal with no
// clipboard paste key that pastes the primary selection with Shift+Insert
// (xterm, rxvt) gets the text that way, when the engine has the primary
// selection, which is put back in the same way; other terminals without one
// are not tried. A paste nobody reads in time types the abbreviation back
// and leaves the text to the next engine. Undo is done with key events.
class PasteboardEngine final : public ExpansionEngine {
public:
    PasteboardEngine(platform::Clipboard& clipboard, platform::KeyInjector& injector, const core::Clock& clock,
                     core::Scheduler& scheduler, int timeoutMs, std::uint32_t delayMicros,
                     TypingAhead* typingAhead = nullptr, platform::Clipboard* primary = nullptr);
    ~PasteboardEngine() override;

    std::string name() const override { return "Pasteboard"; }
    bool canHandle(const std::optional<std::string>&) const override { return true; }
    void expand(const ExpansionRequest& request, OutcomeHandler done) override;
    void undo(const UndoRecord& record, OutcomeHandler done) override;

    int timeoutMs() const { return m_timeoutMs; }
    std::uint32_t delayMicros() const { return m_delayMicros; }

    static constexpr int checkIntervalMs = 5;
    // After the read, before the restore: lets the reader finish.
    static constexpr int settleMs = 30;
    // Characters per typed chunk when the abbreviation is typed back.
    static constexpr int typeBackChunk = 20;

private:
    struct Paste;
    void check(const std::shared_ptr<Paste>& paste);
    void finish(const std::shared_ptr<Paste>& paste, bool restore, ExpansionOutcome outcome);
    void notConsumed(const std::shared_ptr<Paste>& paste);

    platform::Clipboard& m_clipboard;
    platform::KeyInjector& m_injector;
    const core::Clock& m_clock;
    core::Scheduler& m_scheduler;
    int m_timeoutMs;
    std::uint32_t m_delayMicros;
    TypingAhead* m_typingAhead;
    platform::Clipboard* m_primary;
    // Pastes still waiting; each finishes on its own.
    std::set<std::shared_ptr<Paste>> m_waiting;
};

} // namespace typlark::engine
