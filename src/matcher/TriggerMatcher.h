// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include <optional>
#include <string>
#include <string_view>
#include <unicode/uversion.h>
#include <vector>

#include "matcher/Conflict.h"
#include "matcher/ConflictCluster.h"
#include "matcher/MatchRule.h"
#include "matcher/Matcher.h"

U_NAMESPACE_BEGIN
class UnicodeString;
U_NAMESPACE_END

namespace typlark::matcher {

namespace detail {
class RegexRule;
struct TriggerTables;
} // namespace detail

// Matches the last typed characters against every trigger. Literal triggers
// are looked up by suffix in two reversed tries (exact case, and folded for
// the rules that ignore or adapt case), so a keystroke costs what the
// triggers' length costs, not their number; regular-expression triggers run
// only on an expansion key. Copies share the tries and compiled patterns.
class TriggerMatcher final : public Matcher {
public:
    // Number of typed characters kept.
    static constexpr std::size_t capacity = 64;

    // Never fails: a rule it cannot use (empty trigger, pattern that does not
    // compile) is left out of matching but keeps its position in rules().
    TriggerMatcher(std::vector<MatchRule> rules, CharacterSet delimiters);
    TriggerMatcher(const TriggerMatcher& other);
    TriggerMatcher(TriggerMatcher&& other) noexcept;
    TriggerMatcher& operator=(const TriggerMatcher& other);
    TriggerMatcher& operator=(TriggerMatcher&& other) noexcept;
    ~TriggerMatcher() override;

    using Matcher::feed;
    std::optional<Match> feed(std::string_view character, bool isRepeat) override;
    void backspace() override;
    void reset() override;
    std::optional<NearMiss> nearMiss() const override { return m_nearMiss; }
    std::vector<std::string> typed() const override;
    void takeOver(const std::vector<std::string>& typed) override;

    // The rules as given. Worked out on each call: the matcher keeps them
    // in columns, not as records.
    std::vector<MatchRule> rules() const;
    // The default expansion keys, for rules without their own.
    const CharacterSet& delimiters() const;
    // Every key that is an expansion key of some rule.
    const CharacterSet& anyTerminator() const;
    // The buffered characters, oldest first.
    std::string bufferText() const;

    // Every clashing pair of literal rules, in the order of the pairs.
    static std::vector<Conflict> conflicts(const std::vector<MatchRule>& rules);
    // The conflicts gathered into groups for display. The ids of the rules
    // must all differ.
    static std::vector<ConflictCluster> clusters(const std::vector<MatchRule>& rules);
    // The same from conflicts(rules) found already, to find them once.
    static std::vector<ConflictCluster> clusters(const std::vector<MatchRule>& rules,
                                                 const std::vector<Conflict>& found);

private:
    struct Typed {
        std::string text;
        std::uint32_t exact = 0;
        std::uint32_t folded = 0;
    };
    struct Candidate {
        std::uint32_t rule;
        std::size_t length; // characters, ending at the last buffered one
    };

    const Typed& at(std::size_t i) const { return m_ring[(m_start + i) % capacity]; }
    void append(std::string_view character, std::uint32_t exact, std::uint32_t folded);
    std::string typedText(std::size_t first, std::size_t end) const;

    // The longest trigger ending at the last typed character among the
    // immediate rules or the waiting ones, that `accept` takes.
    template <typename Accept> std::optional<Candidate> longestSuffixRule(bool immediate, Accept&& accept) const;
    std::optional<Match> delimiterMatch(std::string_view key, std::uint32_t keyCode);
    std::optional<Match> immediateMatch() const;
    bool hasExpansionKey(std::uint32_t rule, std::uint32_t keyCode) const;
    void prepareRegexText();

    std::shared_ptr<const detail::TriggerTables> m_tables;
    std::vector<detail::RegexRule> m_regexRules;
    std::unique_ptr<icu::UnicodeString> m_regexText; // ICU matchers refer to it
    std::vector<std::int32_t> m_regexBoundaries;

    std::array<Typed, capacity> m_ring;
    std::size_t m_start = 0;
    std::size_t m_count = 0;
    std::optional<NearMiss> m_nearMiss;
};

} // namespace typlark::matcher
