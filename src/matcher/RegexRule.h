// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include <optional>
#include <string>
#include <string_view>
#include <unicode/uversion.h>
#include <utility>
#include <vector>

U_NAMESPACE_BEGIN
class RegexPattern;
class RegexMatcher;
class UnicodeString;
U_NAMESPACE_END

namespace typlark::matcher::detail {

// What a regular-expression trigger matched at the end of the typed text.
struct RegexResult {
    std::size_t firstCharacter = 0; // first matched buffered character
    std::size_t endCharacter = 0; // one past the last
    std::vector<std::string> captures;
    std::map<std::string, std::string> namedCaptures;
};

// A compiled regular-expression trigger, wrapped so it must end at the end
// of the typed text. The compiled pattern is shared by every copy of the
// matcher; each copy runs it with its own ICU matcher.
class RegexRule {
public:
    // Every evaluation is bounded, so a pattern that backtracks
    // catastrophically cannot stall the keyboard thread: past these limits
    // the rule simply does not match. The time unit is ICU's, ten thousand
    // backtracking steps (a fraction of a millisecond; an honest pattern
    // over 64 characters needs a few thousand); the stack limit is bytes.
    static constexpr std::int32_t timeLimit = 2;
    static constexpr std::int32_t stackLimit = 1024 * 1024;

    // No value when the pattern does not compile.
    static std::optional<RegexRule> compile(std::size_t index, std::string_view trigger, bool caseInsensitive);
    // The names of the named groups, in order of appearance; repeats stay.
    static std::vector<std::string> names(std::string_view pattern);

    RegexRule(const RegexRule& other);
    RegexRule(RegexRule&&) noexcept;
    RegexRule& operator=(const RegexRule& other);
    RegexRule& operator=(RegexRule&&) noexcept;
    ~RegexRule();

    std::size_t index() const { return m_index; }
    const std::vector<std::string>& groupNames() const { return m_groupNames; }

    // Runs on `text`, whose character boundaries (UTF-16 offsets, 0 and the
    // length included) are `boundaries`. No value when there is no match,
    // the match is empty, does not fall on whole characters, or hits a limit.
    // `text` must stay alive until the next call.
    std::optional<RegexResult> match(const icu::UnicodeString& text, const std::vector<std::int32_t>& boundaries);

private:
    struct Compiled;
    RegexRule(std::size_t index, std::shared_ptr<const Compiled> compiled);

    std::size_t m_index = 0;
    std::shared_ptr<const Compiled> m_compiled;
    std::vector<std::string> m_groupNames;
    std::unique_ptr<icu::RegexMatcher> m_matcher;
};

} // namespace typlark::matcher::detail
