// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "core/Clock.h"
#include "core/Scheduler.h"
#include "engine/ExpansionEngine.h"
#include "engine/InjectionPolicy.h"
#include "engine/NamedKey.h"
#include "engine/TypingAhead.h"
#include "platform/Clipboard.h"
#include "platform/KeyInjector.h"

namespace typlark::engine {

// What the real engines are built on.
struct EngineEnvironment {
    platform::KeyInjector& keys;
    platform::Clipboard& clipboard;
    const core::Clock& clock;
    core::Scheduler& scheduler;
    // Keys typed after the abbreviation; none: nothing is ever typed ahead.
    TypingAhead* typingAhead = nullptr;
    // The primary selection, which xterm and rxvt paste; none: they are
    // only typed into.
    platform::Clipboard* primary = nullptr;
};

// Holds one engine per strategy, tries them in the order the policy gives
// until one inserts or one fails, and undoes an insertion through the engine
// that made it. GUI thread only; one expansion at a time.
class ExpansionRouter {
public:
    using Engines = std::map<Strategy, std::unique_ptr<ExpansionEngine>>;
    using ResultHandler = std::function<void(ExpansionResult)>;

    ExpansionRouter(Engines engines, const core::Clock& clock);

    // All three engines: the given accessibility engine (none leaves that
    // strategy empty), key events with no delay and chunks of 20,
    // pasteboard with a 1500 ms timeout and no delay.
    static std::unique_ptr<ExpansionRouter> standard(const EngineEnvironment& environment,
                                                     std::unique_ptr<ExpansionEngine> accessibility);
    // Only that strategy's engine, made as in `standard`.
    static std::unique_ptr<ExpansionRouter> only(Strategy strategy, const EngineEnvironment& environment,
                                                 std::unique_ptr<ExpansionEngine> accessibility = nullptr);

    void expand(const ExpansionRequest& request, const InjectionPolicy& policy, ResultHandler done);
    // Asked before an engine takes over from one that gave up: false once
    // the focus has left the window the abbreviation was typed in, and the
    // run ends there (no fallback acts on another window).
    void setFocusGuard(std::function<bool()> focusStays) { m_focusStays = std::move(focusStays); }
    void undo(const UndoRecord& record, OutcomeHandler done);

    bool hasEngine(Strategy strategy) const { return m_engines.contains(strategy); }

    // Key helpers for the key presses and text segments of snippet content.
    // Every key is pressed once at least, whatever `times` says.
    static void press(platform::KeyInjector& keys, NamedKey key, int times, std::uint32_t delayMicros);
    static void type(platform::KeyInjector& keys, std::string_view text, std::uint32_t delayMicros, int chunkSize);
    static void moveLeft(platform::KeyInjector& keys, int count, std::uint32_t delayMicros);

    // After a key-events insertion that the accessibility engine gave up
    // on (an application too busy to answer, most often), the next ones
    // into that application for this long go by key events as well: it may
    // not have read those keys yet, and its accessible text, read now,
    // would show the abbreviation they delete and replace it a second time.
    static constexpr std::chrono::seconds keysOnlyFor{3};

private:
    struct Run;
    void next(const std::shared_ptr<Run>& run);
    // Key events are tried before accessibility in what is left of the run.
    static void keyEventsBeforeAccessibility(Run& run);
    void conclude(const std::shared_ptr<Run>& run, ExpansionResult result);

    Engines m_engines;
    const core::Clock& m_clock;
    // Applications whose last insertion went by key events after the
    // accessibility engine gave up on it, and until when their next ones
    // go by key events too (see keysOnlyFor).
    std::map<std::string, std::chrono::steady_clock::time_point> m_keysOnlyUntil;
    std::function<bool()> m_focusStays;
};

} // namespace typlark::engine
