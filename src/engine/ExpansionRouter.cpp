// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/ExpansionRouter.h"

#include <algorithm>

#include "core/Unicode.h"
#include "engine/KeyEventsEngine.h"
#include "engine/KeyPoster.h"
#include "engine/PasteboardEngine.h"

namespace typlark::engine {

namespace {

// No pause between the keys of an insertion: X delivers fake keys in order
// at any pace. The user's own keys wait for the insertion (the keyboard
// listener holds them); one typed before the burst is moved after it
// through the burst's mark.
constexpr std::uint32_t standardDelayMicros = 0;
// Passed to KeyEventsEngine as its chunk size, which KeyPoster::chunked uses as the most UTF-16
// units sent in one typeText call.
constexpr int standardChunkSize = 20;
constexpr int standardPasteTimeoutMs = 1500;

// Builds the engine for one strategy. For accessibility it moves the caller's engine out, leaving
// `accessibility` null afterwards, so a null engine given by the caller becomes a null entry that
// the constructor drops.
std::unique_ptr<ExpansionEngine> makeEngine(Strategy strategy, const EngineEnvironment& environment,
                                            std::unique_ptr<ExpansionEngine>& accessibility)
{
    switch (strategy) {
    case Strategy::accessibility:
        return std::move(accessibility);
    case Strategy::keyEvents:
        return std::make_unique<KeyEventsEngine>(environment.keys, environment.clock, standardDelayMicros,
                                                 standardChunkSize, environment.typingAhead);
    case Strategy::pasteboard:
        return std::make_unique<PasteboardEngine>(environment.clipboard, environment.keys, environment.clock,
                                                  environment.scheduler, standardPasteTimeoutMs, standardDelayMicros,
                                                  environment.typingAhead, environment.primary);
    }
    // Reached only for a value outside the three enumerators; the null result is dropped like any
    // other null engine.
    return nullptr;
}

} // namespace

// State of one expand call. It is shared with the engine callbacks through a shared_ptr, so it
// lives on when an engine answers after expand has returned. `index` is the next position in
// `order` to try, `attempts` collects each engine's outcome in turn, and `done` is moved out by
// conclude.
struct ExpansionRouter::Run {
    ExpansionRequest request;
    std::vector<Strategy> order;
    std::size_t index = 0;
    std::uint64_t start = 0;
    std::vector<ExpansionAttempt> attempts;
    ResultHandler done;
};

ExpansionRouter::ExpansionRouter(Engines engines, const core::Clock& clock)
    : m_clock(clock)
{
    // Null engines are skipped, so hasEngine, next and undo only ever find strategies that have a
    // real engine behind them.
    for (auto& [strategy, engine] : engines) {
        if (engine) {
            m_engines.emplace(strategy, std::move(engine));
        }
    }
}

std::unique_ptr<ExpansionRouter> ExpansionRouter::standard(const EngineEnvironment& environment,
                                                           std::unique_ptr<ExpansionEngine> accessibility)
{
    Engines engines;
    // Each strategy gets its engine; accessibility is null here when the caller passed none, and
    // is then left out.
    for (const auto strategy : allStrategies) {
        engines[strategy] = makeEngine(strategy, environment, accessibility);
    }
    return std::make_unique<ExpansionRouter>(std::move(engines), environment.clock);
}

std::unique_ptr<ExpansionRouter> ExpansionRouter::only(Strategy strategy, const EngineEnvironment& environment,
                                                       std::unique_ptr<ExpansionEngine> accessibility)
{
    Engines engines;
    // With accessibility as the strategy and no engine given, the router holds nothing, and every
    // expand concludes with "none".
    engines[strategy] = makeEngine(strategy, environment, accessibility);
    return std::make_unique<ExpansionRouter>(std::move(engines), environment.clock);
}

void ExpansionRouter::expand(const ExpansionRequest& request, const InjectionPolicy& policy, ResultHandler done)
{
    auto run = std::make_shared<Run>();
    run->start = EngineClock::now(m_clock);
    run->request = request;
    run->done = std::move(done);
    // Rich text goes to the pasteboard engine alone: if it gives up, there is no other engine to
    // fall back to.
    if (request.richText) {
        run->order = {Strategy::pasteboard};
    } else {
        // Length is counted in graphemes, which is the unit the policy compares with
        // pasteboardThreshold.
        const auto length = static_cast<int>(core::unicode::graphemeCount(request.inserted()));
        run->order = policy.order(request.targetAppID, length, request.targetIsTerminal);
    }
    if (request.targetAppID) {
        // An expired entry is erased and this run keeps accessibility. A live entry removes
        // accessibility, but only if key events are still in the order. Example: an entry set at
        // uptime 10 s lasts until 13 s, so a request at 12 s drops accessibility and a request at
        // 13 s erases the entry.
        const auto until = m_keysOnlyUntil.find(*request.targetAppID);
        if (until != m_keysOnlyUntil.end() && m_clock.uptime() >= until->second) {
            m_keysOnlyUntil.erase(until);
        } else if (until != m_keysOnlyUntil.end() && std::ranges::count(run->order, Strategy::keyEvents) > 0) {
            std::erase(run->order, Strategy::accessibility);
        }
    }
    next(run);
}

// Moves key events to where accessibility stands among the untried strategies, shifting everything
// between them one place later. Example: order {pasteboard, accessibility, keyEvents} at index 1
// becomes {pasteboard, keyEvents, accessibility}.
void ExpansionRouter::keyEventsBeforeAccessibility(Run& run)
{
    const auto rest = run.order.begin() + static_cast<std::ptrdiff_t>(run.index);
    const auto access = std::find(rest, run.order.end(), Strategy::accessibility);
    const auto keys = std::find(rest, run.order.end(), Strategy::keyEvents);
    if (access != run.order.end() && keys != run.order.end() && access < keys) {
        std::rotate(access, keys, keys + 1);
    }
}

void ExpansionRouter::next(const std::shared_ptr<Run>& run)
{
    while (run->index < run->order.size()) {
        // The index moves past this strategy before the engine runs, so a callback that calls next
        // again continues with the following strategy. Strategies with no engine, or whose engine
        // refuses the target, are passed over without an attempt.
        const auto found = m_engines.find(run->order[run->index++]);
        if (found == m_engines.end() || !found->second->canHandle(run->request.targetAppID)) {
            continue;
        }
        // The guard is asked only once some engine has already reported, so the first engine
        // always runs. When the focus has gone, the result carries the last tried strategy and
        // every attempt so far.
        if (!run->attempts.empty() && m_focusStays && !m_focusStays()) {
            conclude(run,
                     {run->attempts.back().strategy,
                      ExpansionOutcome::failed("the focus left the window the abbreviation was typed in"),
                      run->attempts, 0, std::nullopt});
            return;
        }
        ExpansionEngine& engine = *found->second;
        // Capturing `run` keeps the Run alive until the engine answers.
        engine.expand(run->request, [this, run, name = engine.name()](ExpansionOutcome outcome) {
            run->attempts.push_back({name, outcome});
            switch (outcome.kind()) {
            case ExpansionOutcome::Kind::unsupported:
                // Only an unsupported outcome continues the run; inserted and failed end it.
                if (name == toRaw(Strategy::pasteboard)) {
                    // What the paste engine typed back may still be on its
                    // way to the window, where accessibility would read the
                    // text without it and replace the wrong characters: key
                    // events queue behind it.
                    keyEventsBeforeAccessibility(*run);
                }
                next(run);
                return;
            case ExpansionOutcome::Kind::inserted: {
                // Any earlier accessibility attempt must have been unsupported, since no other
                // outcome lets the run go on.
                const bool accessibilityGaveUp = std::ranges::any_of(run->attempts, [](const auto& attempt) {
                    return attempt.strategy == toRaw(Strategy::accessibility);
                });
                // Accessibility can be missing here because expand removed it while a keys-only
                // window was live. A key-events insertion then extends that window by keysOnlyFor
                // from now.
                const bool keysOnly = std::ranges::count(run->order, Strategy::accessibility) == 0;
                if (run->request.targetAppID && name == toRaw(Strategy::keyEvents)
                    && (accessibilityGaveUp || (keysOnly && m_keysOnlyUntil.contains(*run->request.targetAppID)))) {
                    m_keysOnlyUntil[*run->request.targetAppID] = m_clock.uptime() + keysOnlyFor;
                }
                // Text typed ahead stands after the insertion now: undo takes
                // it back out and puts it after the abbreviation again.
                const auto& ahead = outcome.typedAhead();
                // The typed-ahead text stands after the insertion, so it is added to both texts.
                // The caret offset is kept only when nothing was typed ahead, because
                // KeyEventsEngine skips its Left presses in that case. Example: typed "brb",
                // inserted "be right back", ahead "x" gives the undo texts "brbx" and "be right
                // backx" with caretBack 0.
                UndoRecord undo{name,
                                run->request.typedText + ahead,
                                run->request.inserted() + ahead,
                                ahead.empty() ? run->request.caretBack() : 0,
                                run->request.targetAppID,
                                m_clock.now()};
                // `milliseconds` is filled in by conclude.
                conclude(run, {name, outcome, run->attempts, 0, std::move(undo)});
                return;
            }
            case ExpansionOutcome::Kind::failed:
                conclude(run, {name, outcome, run->attempts, 0, std::nullopt});
                return;
            }
        });
        return;
    }
    // No engine was found or willing, so nothing was attempted.
    if (run->attempts.empty()) {
        conclude(run, {"none", ExpansionOutcome::unsupported("no engine could handle it"), {}, 0, std::nullopt});
        return;
    }
    // Every engine tried answered unsupported; the last outcome is reported along with all of the
    // attempts.
    const auto last = run->attempts.back();
    conclude(run, {last.strategy, last.outcome, run->attempts, 0, std::nullopt});
}

void ExpansionRouter::conclude(const std::shared_ptr<Run>& run, ExpansionResult result)
{
    result.milliseconds = EngineClock::millis(m_clock, run->start);
    // The handler is moved out of the Run before it is called, so the Run no longer holds the
    // handler or its captures once the result is delivered.
    auto done = std::move(run->done);
    done(std::move(result));
}

void ExpansionRouter::undo(const UndoRecord& record, OutcomeHandler done)
{
    // The record names its engine by that engine's name; a name with no matching strategy, or a
    // strategy with no engine, gets unsupported without any keys being sent.
    const auto strategy = strategyFromRaw(record.strategy);
    const auto found = strategy ? m_engines.find(*strategy) : m_engines.end();
    if (found == m_engines.end()) {
        done(ExpansionOutcome::unsupported("unknown strategy " + record.strategy));
        return;
    }
    found->second->undo(record, [this, record, strategy = *strategy, done](ExpansionOutcome outcome) {
        const auto keyEvents = m_engines.find(Strategy::keyEvents);
        // When the recording engine cannot undo, key events retry with the same record, provided
        // there is a key-events engine and it was not key events that just answered.
        if (outcome.kind() == ExpansionOutcome::Kind::unsupported && strategy != Strategy::keyEvents
            && keyEvents != m_engines.end()) {
            keyEvents->second->undo(record, done);
            return;
        }
        done(std::move(outcome));
    });
}

void ExpansionRouter::press(platform::KeyInjector& keys, NamedKey key, int times, std::uint32_t delayMicros)
{
    KeyPoster poster(keys, delayMicros);
    // `times` of 0 or below still gives one press; 3 gives three.
    for (int i = 0; i < std::max(times, 1); ++i) {
        poster.press(keyCode(key), 0);
    }
}

void ExpansionRouter::type(platform::KeyInjector& keys, std::string_view text, std::uint32_t delayMicros, int chunkSize)
{
    // Empty text returns before a poster exists, so no burst is started or ended.
    if (text.empty()) {
        return;
    }
    KeyPoster poster(keys, delayMicros);
    poster.type(text, chunkSize);
}

void ExpansionRouter::moveLeft(platform::KeyInjector& keys, int count, std::uint32_t delayMicros)
{
    // A count of 0 or less sends no keys and no burst.
    if (count < 1) {
        return;
    }
    KeyPoster poster(keys, delayMicros);
    poster.arrows(KeyPoster::Arrow::left, count);
}

} // namespace typlark::engine
