// SPDX-License-Identifier: GPL-3.0-or-later
#include "matcher/RegexRule.h"

#include <algorithm>

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace typlark::matcher::detail {

namespace {

// Converts UTF-8 to ICU's UTF-16 string; the byte length is narrowed to int32_t.
icu::UnicodeString toIcu(std::string_view utf8)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

std::string toUtf8(const icu::UnicodeString& s)
{
    std::string out;
    s.toUTF8String(out);
    return out;
}

} // namespace

// Held through a shared_ptr to const, so every copy of a rule shares one pattern and none can
// change it.
struct RegexRule::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
    std::vector<std::pair<std::string, int32_t>> namedGroups; // name, group number or -1
};

RegexRule::RegexRule(std::size_t index, std::shared_ptr<const Compiled> compiled)
    : m_index(index)
    , m_compiled(std::move(compiled))
{
    for (const auto& [name, number] : m_compiled->namedGroups) {
        m_groupNames.push_back(name);
    }
    // Each instance gets its own RegexMatcher; on failure the matcher stays null, which compile
    // treats as no rule and match as no result.
    UErrorCode status = U_ZERO_ERROR;
    m_matcher.reset(m_compiled->pattern->matcher(status));
    if (U_FAILURE(status)) {
        m_matcher.reset();
    }
}

// Shares the compiled pattern but builds a fresh ICU matcher, so no match state is carried over
// from other.
RegexRule::RegexRule(const RegexRule& other)
    : RegexRule(other.m_index, other.m_compiled)
{
}
RegexRule::RegexRule(RegexRule&&) noexcept = default;
RegexRule& RegexRule::operator=(RegexRule&&) noexcept = default;
RegexRule::~RegexRule() = default;

RegexRule& RegexRule::operator=(const RegexRule& other)
{
    // Copies through the copy constructor, then move-assigns the temporary over this object.
    if (this != &other) {
        *this = RegexRule(other);
    }
    return *this;
}

std::optional<RegexRule> RegexRule::compile(std::size_t index, std::string_view trigger, bool caseInsensitive)
{
    // The non-capturing group leaves the group numbers as written and makes the `$` apply to every
    // alternative: "ab|cd" becomes "(?:ab|cd)$", which matches only at the end of the text.
    const icu::UnicodeString pattern = toIcu("(?:" + std::string(trigger) + ")$");
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    auto compiled = std::make_shared<Compiled>();
    compiled->pattern.reset(
        icu::RegexPattern::compile(pattern, caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, parseError, status));
    if (U_FAILURE(status) || !compiled->pattern) {
        return std::nullopt;
    }
    // Named groups come from a textual scan of the trigger; a name ICU cannot resolve is stored
    // with -1, which later yields an empty capture.
    for (std::string& name : names(trigger)) {
        UErrorCode lookup = U_ZERO_ERROR;
        const int32_t number = compiled->pattern->groupNumberFromName(toIcu(name), lookup);
        compiled->namedGroups.emplace_back(std::move(name), U_SUCCESS(lookup) ? number : -1);
    }
    RegexRule rule(index, std::move(compiled));
    // A pattern that compiled but gave no matcher is also reported as not compiling.
    if (!rule.m_matcher) {
        return std::nullopt;
    }
    return rule;
}

std::vector<std::string> RegexRule::names(std::string_view pattern)
{
    std::vector<std::string> out;
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    // The finder matches "(?<", a letter, then letters or digits, then ">"; its group 1 is the
    // name.
    const std::unique_ptr<icu::RegexPattern> finder(
        icu::RegexPattern::compile(icu::UnicodeString(u"\\(\\?<([A-Za-z][A-Za-z0-9]*)>"), 0, parseError, status));
    if (U_FAILURE(status) || !finder) {
        return out;
    }
    const icu::UnicodeString text = toIcu(pattern);
    const std::unique_ptr<icu::RegexMatcher> m(finder->matcher(text, status));
    if (U_FAILURE(status) || !m) {
        return out;
    }
    // Each find resumes after the previous match, so names come in order of appearance and a
    // repeated name is listed again.
    while (m->find(status) && U_SUCCESS(status)) {
        out.push_back(toUtf8(m->group(1, status)));
    }
    return out;
}

std::optional<RegexResult> RegexRule::match(const icu::UnicodeString& text, const std::vector<std::int32_t>& boundaries)
{
    if (!m_matcher) {
        return std::nullopt;
    }
    UErrorCode status = U_ZERO_ERROR;
    // Rebinds the matcher to text; the time and stack limits are set again on every call.
    m_matcher->reset(text);
    m_matcher->setTimeLimit(timeLimit, status);
    m_matcher->setStackLimit(stackLimit, status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    const bool found = m_matcher->find(status);
    if (U_FAILURE(status) || !found) {
        return std::nullopt; // includes a pattern stopped at its time or stack limit
    }
    const int32_t start = m_matcher->start(status);
    const int32_t end = m_matcher->end(status);
    // An empty match, as from a pattern that can match nothing, is rejected.
    if (U_FAILURE(status) || end <= start) {
        return std::nullopt;
    }
    // Both offsets must be exact boundaries. With boundaries 0, 1, 3, 4, a match from 1 to 3 gives
    // characters 1 to 2, while a match starting at 2 finds 3 instead and is rejected.
    const auto first = std::lower_bound(boundaries.begin(), boundaries.end(), start);
    const auto last = std::lower_bound(boundaries.begin(), boundaries.end(), end);
    if (first == boundaries.end() || *first != start || last == boundaries.end() || *last != end) {
        return std::nullopt;
    }

    RegexResult result;
    result.firstCharacter = static_cast<std::size_t>(first - boundaries.begin());
    result.endCharacter = static_cast<std::size_t>(last - boundaries.begin());
    const int32_t groups = m_matcher->groupCount();
    // Returns "" for an out-of-range number, including -1, and for a group that took no part,
    // whose start is negative.
    auto groupText = [&](int32_t group) -> std::string {
        UErrorCode s = U_ZERO_ERROR;
        if (group < 0 || group > groups || m_matcher->start(group, s) < 0 || U_FAILURE(s)) {
            return {};
        }
        return toUtf8(m_matcher->group(group, s));
    };
    result.captures.reserve(static_cast<std::size_t>(groups));
    for (int32_t g = 1; g <= groups; ++g) {
        result.captures.push_back(groupText(g));
    }
    // When a name appears twice in namedGroups, the later entry's text overwrites the earlier one
    // in the map.
    for (const auto& [name, number] : m_compiled->namedGroups) {
        result.namedCaptures[name] = groupText(number);
    }
    return result;
}

} // namespace typlark::matcher::detail
