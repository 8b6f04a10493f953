// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/ExpansionEngine.h"

#include <chrono>

#include "core/Unicode.h"

namespace typlark::engine {

namespace {

// Folds one value's hash into `seed`; the shifts mix in the bits gathered so far, so the same
// fields combined in another order give another seed.
template <typename T> void combine(std::size_t& seed, const T& value)
{
    seed ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

std::uint64_t nanos(std::chrono::steady_clock::time_point point)
{
    // A negative count clamps to 0 so that the unsigned reading never wraps to a huge value.
    const auto count = std::chrono::duration_cast<std::chrono::nanoseconds>(point.time_since_epoch()).count();
    return count < 0 ? 0 : static_cast<std::uint64_t>(count);
}

double millisBetween(std::uint64_t since, std::uint64_t now)
{
    // Readings are nanoseconds: since 1,000,000 and now 3,500,000 give 2.5 ms; a clock that reads
    // less than `since` gives 0, not a negative time.
    return now < since ? 0.0 : static_cast<double>(now - since) / 1'000'000.0;
}

} // namespace

std::size_t ExpansionRequest::charactersToDelete() const
{
    // Counts grapheme clusters, so "e" followed by a combining accent is one character to delete,
    // not two.
    return core::unicode::graphemeCount(typedText);
}

std::string ExpansionRequest::inserted() const
{
    return text + trailing;
}

int ExpansionRequest::caretBack() const
{
    // The trailing text also sits after the caret; for example caretOffsetFromEnd 2 with trailing
    // " " gives 3.
    return caretOffsetFromEnd + static_cast<int>(core::unicode::graphemeCount(trailing));
}

ExpansionOutcome ExpansionOutcome::inserted(double milliseconds, std::string typedAhead)
{
    // The reason stays empty: `reason()` answers none for `inserted` whatever it holds.
    ExpansionOutcome outcome(Kind::inserted, milliseconds, {});
    outcome.m_typedAhead = std::move(typedAhead);
    return outcome;
}

ExpansionOutcome ExpansionOutcome::unsupported(std::string reason)
{
    return ExpansionOutcome(Kind::unsupported, 0, std::move(reason));
}

ExpansionOutcome ExpansionOutcome::failed(std::string reason)
{
    return ExpansionOutcome(Kind::failed, 0, std::move(reason));
}

std::string_view ExpansionOutcome::word() const
{
    switch (m_kind) {
    case Kind::inserted:
        return "inserted";
    case Kind::unsupported:
        return "unsupported";
    case Kind::failed:
        return "failed";
    }
    // Reached only for a value outside the enumeration.
    return "failed";
}

std::optional<std::string> ExpansionOutcome::reason() const
{
    if (m_kind == Kind::inserted) {
        return std::nullopt;
    }
    return m_reason;
}

double ExpansionOutcome::milliseconds() const
{
    // Kinds other than `inserted` are built with 0, and this keeps 0 for them.
    return m_kind == Kind::inserted ? m_milliseconds : 0.0;
}

std::optional<std::string> ExpansionResult::reason() const
{
    std::vector<std::string> entries;
    // Every attempt but the last is listed; the last one ended the run and is reported through
    // `strategy` and `outcome`. An earlier attempt with no reason is listed as "inserted".
    for (std::size_t i = 0; i + 1 < attempts.size(); ++i) {
        const auto& attempt = attempts[i];
        entries.push_back(attempt.strategy + ": " + attempt.outcome.reason().value_or("inserted"));
    }
    // An empty reason still leaves "<strategy>: ". Attempts AXReplace unsupported "x" then
    // KeyEvents inserted give "AXReplace: x".
    if (!outcome.succeeded()) {
        entries.push_back(strategy + ": " + outcome.reason().value_or(""));
    }
    if (entries.empty()) {
        return std::nullopt;
    }
    std::string joined;
    for (const auto& entry : entries) {
        if (!joined.empty()) {
            joined += "; ";
        }
        joined += entry;
    }
    return joined;
}

namespace EngineClock {

std::uint64_t now()
{
    return nanos(std::chrono::steady_clock::now());
}

double millis(std::uint64_t since)
{
    return millisBetween(since, now());
}

std::uint64_t now(const core::Clock& clock)
{
    // Reads the given clock's uptime rather than steady_clock, so elapsed times follow whatever
    // the clock reports.
    return nanos(clock.uptime());
}

double millis(const core::Clock& clock, std::uint64_t since)
{
    return millisBetween(since, now(clock));
}

} // namespace EngineClock

std::string_view toRaw(Strategy strategy)
{
    switch (strategy) {
    case Strategy::accessibility:
        return "AXReplace";
    case Strategy::keyEvents:
        return "KeyEvents";
    case Strategy::pasteboard:
        return "Pasteboard";
    }
    // Reached only for a value outside the enumeration.
    return "AXReplace";
}

std::optional<Strategy> strategyFromRaw(std::string_view raw)
{
    // Compares with each engine name in table order; an unknown or differently cased name gives
    // none.
    for (const auto strategy : allStrategies) {
        if (toRaw(strategy) == raw) {
            return strategy;
        }
    }
    return std::nullopt;
}

} // namespace typlark::engine

std::size_t std::hash<typlark::engine::ExpansionRequest>::operator()(
    const typlark::engine::ExpansionRequest& request) const noexcept
{
    // Leaves `focused` out. This still agrees with ==, since equal requests have every hashed
    // field equal.
    std::size_t seed = 0;
    typlark::engine::combine(seed, request.typedText);
    typlark::engine::combine(seed, request.text);
    typlark::engine::combine(seed, request.trailing);
    typlark::engine::combine(seed, request.targetAppID);
    typlark::engine::combine(seed, request.targetIsTerminal);
    typlark::engine::combine(seed, request.caretOffsetFromEnd);
    typlark::engine::combine(seed, request.richText);
    return seed;
}

std::size_t std::hash<typlark::engine::ExpansionOutcome>::operator()(
    const typlark::engine::ExpansionOutcome& outcome) const noexcept
{
    // `typedAhead` is not hashed; outcomes that differ only there collide, which equality still
    // tells apart.
    std::size_t seed = 0;
    typlark::engine::combine(seed, static_cast<int>(outcome.kind()));
    typlark::engine::combine(seed, outcome.milliseconds());
    typlark::engine::combine(seed, outcome.reason());
    return seed;
}

std::size_t std::hash<typlark::engine::UndoRecord>::operator()(const typlark::engine::UndoRecord& record) const noexcept
{
    std::size_t seed = 0;
    typlark::engine::combine(seed, record.strategy);
    typlark::engine::combine(seed, record.typedText);
    typlark::engine::combine(seed, record.inserted);
    typlark::engine::combine(seed, record.caretBack);
    typlark::engine::combine(seed, record.targetAppID);
    // Hashes the raw tick count of the wall-clock time.
    typlark::engine::combine(seed, record.at.time_since_epoch().count());
    return seed;
}
