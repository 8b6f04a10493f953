// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/Clock.h"
#include "core/Scheduler.h"
#include "engine/ExpansionEngine.h"
#include "engine/TypingAhead.h"
#include "platform/FocusedElement.h"

namespace typlark::engine {

// Replaces the typed abbreviation inside the focused text element through
// the accessibility interface, with no synthesized keys, then reads the
// element back to prove the change before it reports success. It replaces
// only the span it matched: right before the edit it checks that the text
// before the caret is the abbreviation followed by what the user typed
// after it (which stays after the inserted text); when it is not, it waits
// a moment for keys still on their way and then gives up, leaving the text
// as it is.
class AXReplaceEngine final : public ExpansionEngine {
public:
    // Waits before the second, third and fourth check of an edit.
    static constexpr int verifyWaitsMs[3] = {6, 6, 60};
    // Waits before looking again for the abbreviation before the caret:
    // the keys of it the user typed while the keyboard was held for the
    // last insertion reach the application one after another, and a busy
    // one (a GTK field with a few thousand characters on a loaded machine,
    // typed into at 8 ms a key) can be two seconds behind them.
    static constexpr int locateWaitsMs[9] = {5, 10, 20, 40, 80, 160, 320, 640, 1000};

    AXReplaceEngine(platform::FocusedElementSource& focus, core::Scheduler& scheduler, const core::Clock& clock,
                    TypingAhead* typingAhead = nullptr);

    std::string name() const override { return "AXReplace"; }
    bool canHandle(const std::optional<std::string>&) const override { return true; }
    void expand(const ExpansionRequest& request, OutcomeHandler done) override;
    void undo(const UndoRecord& record, OutcomeHandler done) override;

    // What one check of an edited element found.
    enum class Check {
        // The inserted text stands where the typed text was, and the text
        // around it is what stood around the typed text.
        verified,
        // The element still holds what it held before the edit.
        unchanged,
        // The element changed, but not into what was expected.
        wrong,
        // The element's text cannot be read, so nothing can be proved.
        unreadable,
    };
    struct Expectation {
        std::optional<std::string> before;
        std::string typedText;
        std::string inserted;
        // UTF-16 offset where the typed text began.
        int start = 0;
    };
    static Check check(const std::optional<std::string>& value, const Expectation& expected);
    // How much of `ahead` (whole characters from its start) follows `typed`
    // right before the caret at UTF-16 offset `caret` in `value`; none when
    // `typed` does not stand there with any part of it.
    static std::optional<std::string> typedBefore(const std::string& value, int caret, const std::string& typed,
                                                  const std::string& ahead);

private:
    struct Run;
    void locate(std::shared_ptr<Run> run);
    void verify(std::shared_ptr<Run> run);
    void finish(const std::shared_ptr<Run>& run, ExpansionOutcome outcome);

    platform::FocusedElementSource& m_focus;
    core::Scheduler& m_scheduler;
    const core::Clock& m_clock;
    TypingAhead* m_typingAhead;
};

} // namespace typlark::engine
