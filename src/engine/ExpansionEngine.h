// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The contract shared by the insertion engines (accessibility replace, key
// events, pasteboard) and the router that tries them in turn.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/Clock.h"
#include "core/Date.h"
#include "platform/FocusedElement.h"

namespace typlark::engine {

// What one expansion asks of an engine. Character counts are user-perceived
// characters (extended grapheme clusters).
struct ExpansionRequest {
    // What the user typed; it ends at the caret and is removed first.
    std::string typedText;
    // The text to insert.
    std::string text;
    // Inserted right after `text` (the key that completed the abbreviation).
    std::string trailing;
    // Application id of the receiving application; absent when unknown.
    std::optional<std::string> targetAppID;
    // Characters between the caret and the end of `text` once done.
    int caretOffsetFromEnd = 0;
    // Rich-text (RTF) form of the text; only the pasteboard engine can use it.
    std::optional<std::string> richText;
    // The receiving application is a terminal emulator, known by what it is
    // (its desktop entry, its window class) whatever its id.
    bool targetIsTerminal = false;
    // The focused element as looked up just before, in the same turn (the
    // secure-field check): the accessibility engine uses it instead of
    // asking the application again. None: it looks for itself.
    std::shared_ptr<platform::FocusedElement> focused = nullptr;

    std::size_t charactersToDelete() const;
    // `text` followed by `trailing`.
    std::string inserted() const;
    // Characters between the caret and the end of `inserted()` once done.
    int caretBack() const;

    bool operator==(const ExpansionRequest&) const = default;
};

// What an engine did with a request (or an undo).
class ExpansionOutcome {
public:
    enum class Kind { inserted, unsupported, failed };

    // The text went in; the engine's own time from start to end.
    // `typedAhead`: text the user typed after the abbreviation before the
    // insertion, which the engine left after the inserted text.
    static ExpansionOutcome inserted(double milliseconds, std::string typedAhead = {});
    // The engine cannot act here; the router goes on to the next engine.
    static ExpansionOutcome unsupported(std::string reason);
    // The engine acted and the result is wrong or unknown; the router stops.
    static ExpansionOutcome failed(std::string reason);

    Kind kind() const { return m_kind; }
    // "inserted", "unsupported" or "failed".
    std::string_view word() const;
    // The payload of `unsupported` and `failed`; none for `inserted`.
    std::optional<std::string> reason() const;
    // The payload of `inserted`; 0 for the others.
    double milliseconds() const;
    // What the user typed ahead, now after the inserted text (`inserted`).
    const std::string& typedAhead() const { return m_typedAhead; }
    bool succeeded() const { return m_kind == Kind::inserted; }

    bool operator==(const ExpansionOutcome&) const = default;

private:
    ExpansionOutcome(Kind kind, double milliseconds, std::string reason)
        : m_kind(kind)
        , m_milliseconds(milliseconds)
        , m_reason(std::move(reason))
    {
    }

    Kind m_kind;
    double m_milliseconds;
    std::string m_reason;
    std::string m_typedAhead;
};

// What an expansion inserted, so that it can be undone.
struct UndoRecord {
    // The `name` of the engine that inserted.
    std::string strategy;
    std::string typedText;
    std::string inserted;
    int caretBack = 0;
    std::optional<std::string> targetAppID;
    // Wall-clock time at which the record was made.
    core::Date at{};

    bool operator==(const UndoRecord&) const = default;
};

// One engine tried by the router.
struct ExpansionAttempt {
    std::string strategy;
    ExpansionOutcome outcome;

    bool operator==(const ExpansionAttempt&) const = default;
};

// The router's answer for one expansion.
struct ExpansionResult {
    // The engine whose outcome ended the run, or "none".
    std::string strategy;
    ExpansionOutcome outcome = ExpansionOutcome::unsupported("");
    std::vector<ExpansionAttempt> attempts;
    // The whole run, every attempt included.
    double milliseconds = 0;
    // Present only when the outcome is `inserted`.
    std::optional<UndoRecord> undo;

    bool succeeded() const { return outcome.succeeded(); }
    // Every unsuccessful attempt once, "<strategy>: <reason>", joined by
    // "; "; none when the first engine tried inserted.
    std::optional<std::string> reason() const;
};

// Readings of the monotonic uptime clock in nanoseconds. The overloads that
// take a clock read its uptime, so tests can drive time by hand.
namespace EngineClock {
std::uint64_t now();
double millis(std::uint64_t since);
std::uint64_t now(const core::Clock& clock);
// Elapsed milliseconds since a reading; 0 when the clock reads less.
double millis(const core::Clock& clock, std::uint64_t since);
} // namespace EngineClock

// The three insertion engines, in the order of their raw values' table.
enum class Strategy { accessibility, keyEvents, pasteboard };

inline constexpr std::array<Strategy, 3> allStrategies{Strategy::accessibility, Strategy::keyEvents,
                                                       Strategy::pasteboard};
// "AXReplace", "KeyEvents", "Pasteboard": the engines' names.
std::string_view toRaw(Strategy strategy);
// Exact, case-sensitive match of a raw value.
std::optional<Strategy> strategyFromRaw(std::string_view raw);

// Called once with an engine's outcome, on the thread that called the engine
// (the GUI thread), possibly before `expand`/`undo` returns.
using OutcomeHandler = std::function<void(ExpansionOutcome)>;

// One way of inserting text into another application. Engines report every
// failure as an outcome with a reason and never throw. An engine may finish
// later (waiting through its scheduler without blocking the GUI thread); its
// owner keeps it alive until `done` has been called.
class ExpansionEngine {
public:
    virtual ~ExpansionEngine() = default;

    // Fixed per engine; the real engines' names are the strategies' raw values.
    virtual std::string name() const = 0;
    virtual bool canHandle(const std::optional<std::string>& appID) const = 0;
    // Removes the typed text, puts `inserted()` in its place and leaves the
    // caret `caretBack()` characters before its end.
    virtual void expand(const ExpansionRequest& request, OutcomeHandler done) = 0;
    // Removes the record's inserted text (ending `caretBack` characters after
    // the caret) and puts its typed text back.
    virtual void undo(const UndoRecord& record, OutcomeHandler done) = 0;
};

} // namespace typlark::engine

template <> struct std::hash<typlark::engine::ExpansionRequest> {
    std::size_t operator()(const typlark::engine::ExpansionRequest& request) const noexcept;
};
template <> struct std::hash<typlark::engine::ExpansionOutcome> {
    std::size_t operator()(const typlark::engine::ExpansionOutcome& outcome) const noexcept;
};
template <> struct std::hash<typlark::engine::UndoRecord> {
    std::size_t operator()(const typlark::engine::UndoRecord& record) const noexcept;
};
