// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "TestRules.h"
#include "core/Unicode.h"
#include "matcher/CharacterKeys.h"
#include "matcher/TriggerMatcher.h"

using namespace typlark::matcher;
using typlark::matcher::test::rule;
using typlark::matcher::test::ruleId;

namespace {

constexpr auto Immediate = TimingRule::immediate;
constexpr auto Keep = TimingRule::atDelimiterKeep;
constexpr auto Drop = TimingRule::atDelimiterDrop;
constexpr auto Sensitive = CaseRule::sensitive;
constexpr auto Ignore = CaseRule::ignore;
constexpr auto Adapt = CaseRule::adapt;

// One step of typing: a character, an auto-repeated character ("<R>x"),
// "<BS>" for Delete or "<RESET>".
struct Step {
    std::string key;
};

std::vector<std::string> typing(const std::string& text)
{
    return typlark::core::unicode::graphemes(text);
}

struct Fired {
    std::size_t step; // index into the steps
    Match match;
};

// Feeds each step to the matcher and collects every match with the index of the step that produced
// it. "<BS>" and "<RESET>" steps count as indices but never produce a match, so expected step
// numbers count them too.
std::vector<Fired> run(TriggerMatcher& matcher, const std::vector<std::string>& steps)
{
    std::vector<Fired> out;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::string& s = steps[i];
        if (s == "<BS>") {
            matcher.backspace();
        } else if (s == "<RESET>") {
            matcher.reset();
        } else if (s.rfind("<R>", 0) == 0) {
            if (auto m = matcher.feed(s.substr(3), true)) {
                out.push_back({i, *m});
            }
        } else if (auto m = matcher.feed(s)) {
            out.push_back({i, *m});
        }
    }
    return out;
}

// Builds an expected Match. In the tables, del is the trigger length plus one when the key stays
// in the text, e.g. "abc" then space gives 4. It equals the trigger length for a tab or an
// immediate rule. Captures stay empty unless withCaptures adds them.
Match literal(std::uint32_t id, std::string typed, int del, std::optional<std::string> delimiter = std::nullopt,
              bool keeps = false, bool swallows = false, CaseTransform transform = CaseTransform::none)
{
    Match m;
    m.ruleID = ruleId(id);
    m.typed = std::move(typed);
    m.charactersToDelete = del;
    m.delimiter = std::move(delimiter);
    m.keepsDelimiter = keeps;
    m.swallowsKey = swallows;
    m.caseTransform = transform;
    return m;
}

// Positional captures list only the groups, not the whole match: "(?<n>\d+)x" on "42x" gives
// {"42"}, and a named group also appears in the map.
Match withCaptures(Match m, std::vector<std::string> captures, std::map<std::string, std::string> named = {})
{
    m.captures = std::move(captures);
    m.namedCaptures = std::move(named);
    return m;
}

// Takes the first vector by value so it can be extended and returned without touching the caller's
// copy.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(TriggerMatcher, FeedSequences)
{
    // sixtyFour is 1 + 62 + 1 = 64 characters, exactly the buffer's capacity. sixtyFive is 65, so
    // it can never sit whole in the buffer and can never match.
    const std::string sixtyFour = "q" + std::string(62, 'w') + "z";
    const std::string sixtyFive = "p" + std::string(63, 'w') + "z";
    const CharacterSet spaceTab{" ", "\t"};

    struct Case {
        const char* name;
        std::vector<MatchRule> rules;
        CharacterSet delimiters;
        std::vector<std::string> steps;
        std::vector<Fired> expected;
    };
    const std::vector<Case> cases = {
        {"immediate fires, then again from an empty buffer",
         {rule(1, "ab")},
         spaceTab,
         {"a", "b", "a", "b"},
         {{1, literal(1, "ab", 2)}, {3, literal(1, "ab", 2)}}},
        {"delimiter, key kept",
         {rule(1, "abc", Keep)},
         spaceTab,
         {"a", "b", "c", " "},
         {{3, literal(1, "abc", 4, " ", true)}}},
        {"delimiter, key dropped",
         {rule(1, "abc", Drop)},
         spaceTab,
         {"a", "b", "c", " "},
         {{3, literal(1, "abc", 4, " ", false)}}},
        {"tab is always swallowed and never kept",
         {rule(1, "abc", Keep)},
         spaceTab,
         {"a", "b", "c", "\t"},
         {{3, literal(1, "abc", 3, "\t", false, true)}}},
        {"a delimiter rule does not fire without its key", {rule(1, "abc", Keep)}, spaceTab, {"a", "b", "c", "d"}, {}},
        {"the rule's own keys replace the delimiters",
         {rule(1, "abc", Keep, Sensitive, false, CharacterSet{"!"})},
         spaceTab,
         {"a", "b", "c", " ", "<BS>", "!"},
         {{5, literal(1, "abc", 4, "!", true)}}},
        {"longest trigger wins",
         {rule(1, "sig"), rule(2, ";sig")},
         spaceTab,
         typing(";sig"),
         {{3, literal(2, ";sig", 4)}}},
        {"case-sensitive trigger before a folded one of equal length",
         {rule(1, "sig", Immediate, Ignore), rule(2, "Sig")},
         spaceTab,
         typing("SigSIG"),
         {{2, literal(2, "Sig", 3)}, {5, literal(1, "SIG", 3)}}},
        {"first listed wins between triggers equal when folded",
         {rule(1, "abc", Immediate, Ignore), rule(2, "ABC", Immediate, Ignore)},
         spaceTab,
         typing("ABCaBc"),
         {{2, literal(1, "ABC", 3)}, {5, literal(1, "aBc", 3)}}},
        {"only immediate rules fire without a key, whatever their place",
         {rule(1, "ab", Keep), rule(2, "ab"), rule(3, "b", Keep)},
         spaceTab,
         {"a", "b", "b", " "},
         {{1, literal(2, "ab", 2)}, {3, literal(3, "b", 2, " ", true)}}},
        {"a longer folded trigger beats a shorter exact one",
         {rule(1, "c"), rule(2, "bc", Immediate, Ignore)},
         spaceTab,
         typing("Bc"),
         {{1, literal(2, "Bc", 2)}}},
        {"adapt carries typed capitals",
         {rule(1, ";sig", Keep, Adapt)},
         spaceTab,
         concat(typing(";Sig "), typing(";SIG ")),
         {{4, literal(1, ";Sig", 5, " ", true, false, CaseTransform::capitalized)},
          {9, literal(1, ";SIG", 5, " ", true, false, CaseTransform::uppercased)}}},
        {"auto-repeat empties the buffer",
         {rule(1, "ab")},
         spaceTab,
         {"a", "<R>b", "b", "a", "<R>a", "b", "a", "b"},
         {{7, literal(1, "ab", 2)}}},
        {"a trigger of 64 characters fires after a long run",
         {rule(1, sixtyFour)},
         spaceTab,
         concat(typing("0123456"), typing(sixtyFour)),
         {{70, literal(1, sixtyFour, 64)}}},
        {"a trigger of 65 characters never fires",
         {rule(1, sixtyFive), rule(2, sixtyFive.substr(1), Keep)},
         spaceTab,
         concat(typing(sixtyFive), {" "}),
         {{65, literal(2, sixtyFive.substr(1), 65, " ", true)}}},
        {"backspace drops the last character; on an empty buffer nothing",
         {rule(1, "ab")},
         spaceTab,
         {"<BS>", "a", "x", "<BS>", "b"},
         {{4, literal(1, "ab", 2)}}},
        {"reset forgets what was typed", {rule(1, "ab")}, spaceTab, {"a", "<RESET>", "b"}, {}},
        {"an immediate trigger ending in a delimiter fires on it",
         {rule(1, "a.")},
         CharacterSet{"."},
         {"a", "."},
         {{1, literal(1, "a.", 2)}}},
        {"a delimiter that fires nothing is buffered",
         {rule(1, "b c")},
         spaceTab,
         {"b", " ", "c"},
         {{2, literal(1, "b c", 3)}}},
        {"case-insensitive match keeps the typed case",
         {rule(1, "abc", Drop, Ignore)},
         spaceTab,
         {"a", "B", "c", " "},
         {{3, literal(1, "aBc", 4, " ")}}},
        {"canonically equivalent spellings match",
         {rule(1, "caf\xC3\xA9", Immediate)},
         spaceTab,
         {"c", "a", "f", "e\xCC\x81"},
         {{3, literal(1, "cafe\xCC\x81", 4)}}},
        {"a trigger of multi-code-point characters",
         {rule(1, "x\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7")},
         spaceTab,
         {"x", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"},
         {{1, literal(1, "x\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", 2)}}},
        {"an empty trigger never fires", {rule(1, ""), rule(2, "", Keep)}, spaceTab, {"a", " ", "\t"}, {}},

        {"regex: digits before a space",
         {rule(1, "\\d+", Keep, Sensitive, true)},
         spaceTab,
         typing("x12 "),
         {{3, literal(1, "12", 3, " ", true)}}},
        {"regex: an empty match does not count", {rule(1, "\\d*", Keep, Sensitive, true)}, spaceTab, typing("ab "), {}},
        {"regex: positional and named captures",
         {rule(1, "(?<n>\\d+)x", Keep, Sensitive, true)},
         spaceTab,
         typing("42x "),
         {{3, withCaptures(literal(1, "42x", 4, " ", true), {"42"}, {{"n", "42"}})}}},
        {"regex: a group that took no part is empty",
         {rule(1, "(a)|(?<second>b)", Drop, Sensitive, true)},
         spaceTab,
         typing("b "),
         {{1, withCaptures(literal(1, "b", 2, " "), {"", "b"}, {{"second", "b"}})}}},
        {"regex: immediate timing still waits for a key and does not keep it",
         {rule(1, "ab", Immediate, Sensitive, true)},
         spaceTab,
         typing("ab "),
         {{2, literal(1, "ab", 3, " ", false)}}},
        {"regex: case-insensitive unless sensitive",
         {rule(1, "hi", Drop, Sensitive, true), rule(2, "yo", Drop, Adapt, true)},
         spaceTab,
         typing("HI YO "),
         {{5, literal(2, "YO", 3, " ", false, false, CaseTransform::uppercased)}}},
        {"regex: only its own keys fire it",
         {rule(1, "\\d+", Keep, Sensitive, true, CharacterSet{"\t"})},
         spaceTab,
         typing("12 34\t"),
         {{5, literal(1, "34", 2, "\t", false, true)}}},
        {"a literal wins a tie with a regex",
         {rule(1, "[a-z]+\\d", Keep, Sensitive, true), rule(2, "ab1", Keep)},
         spaceTab,
         typing("ab1 "),
         {{3, literal(2, "ab1", 4, " ", true)}}},
        {"a longer regex match wins over a literal",
         {rule(1, "ab1", Keep), rule(2, "[a-z]+\\d", Keep, Sensitive, true)},
         spaceTab,
         typing("xab1 "),
         {{4, literal(2, "xab1", 5, " ", true)}}},
        {"a pattern that does not compile is left out",
         {rule(1, "(", Keep, Sensitive, true), rule(2, "\\d", Keep, Sensitive, true)},
         spaceTab,
         typing("1 "),
         {{1, literal(2, "1", 2, " ", true)}}},
    };

    // Each case builds a fresh matcher, so no typing or near miss carries over from one case to
    // the next.
    for (const Case& c : cases) {
        TriggerMatcher matcher(c.rules, c.delimiters);
        const std::vector<Fired> fired = run(matcher, c.steps);
        // ASSERT rather than EXPECT so the loop below never indexes past the shorter vector.
        ASSERT_EQ(fired.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < fired.size(); ++i) {
            EXPECT_EQ(fired[i].step, c.expected[i].step) << c.name;
            EXPECT_EQ(fired[i].match, c.expected[i].match) << c.name << ": typed " << fired[i].match.typed;
        }
    }
}

TEST(TriggerMatcher, BufferKeepsTheLast64Characters)
{
    // The letters fed run through the alphabet in order, so they never spell the trigger and
    // nothing fires to clear the buffer.
    TriggerMatcher matcher({rule(1, "never")}, {" "});
    std::string typed;
    // 70 characters is six past capacity, so the first six ("ABCDEF") must have been dropped from
    // the front.
    for (int i = 0; i < 70; ++i) {
        const std::string c(1, static_cast<char>('A' + i % 26));
        typed += c;
        matcher.feed(c);
    }
    EXPECT_EQ(matcher.bufferText(), typed.substr(6));
    EXPECT_EQ(typlark::core::unicode::graphemeCount(matcher.bufferText()), TriggerMatcher::capacity);
}

TEST(TriggerMatcher, NearMisses)
{
    // A near miss needs a trigger of a rule that waits for a key, sitting at the end of the
    // buffer, followed by a key that is neither a letter nor a number and is not a key of any
    // rule.
    const std::vector<MatchRule> rules = {
        rule(1, "abc", Keep, Sensitive, false, CharacterSet{"\t"}),
        rule(2, "xy"), // immediate: never a near miss
        rule(3, "\\d+", Keep, Sensitive, true), // regex: never a near miss
        rule(4, "pq", Drop, Ignore),
    };
    struct Case {
        std::vector<std::string> steps;
        std::optional<NearMiss> expected; // after the last step
    };
    // Space gives no near miss here because it is a delimiter, and any key that can end some rule
    // is handled as a terminator instead. "12-" fails because regex rules are never near misses.
    const Case cases[] = {
        {typing("abc-"), NearMiss{ruleId(1), "abc", "-"}},
        {typing("abc-d"), std::nullopt}, // the next feed clears it
        {typing("abc "), std::nullopt}, // space is an expansion key of other rules
        {typing("abcd"), std::nullopt}, // a letter
        {typing("abc1"), std::nullopt}, // a digit
        {typing("abc\xC3\xA9"), std::nullopt}, // a non-ASCII letter
        {typing("x-"), std::nullopt},
        {typing("12-"), std::nullopt},
        {typing("PQ;"), NearMiss{ruleId(4), "PQ", ";"}},
        {{"a", "b", "c", "-", "<RESET>"}, std::nullopt},
    };
    for (const Case& c : cases) {
        TriggerMatcher matcher(rules, {" "});
        run(matcher, c.steps);
        // The step count labels a failure, since the cases have no names.
        EXPECT_EQ(matcher.nearMiss(), c.expected) << c.steps.size();
    }

    // A key can leave a near miss and complete an immediate trigger.
    TriggerMatcher both({rule(1, "ab", Keep), rule(2, "b-")}, {" "});
    // After "ab", the "-" is not a key of rule 1, so it records a near miss. It is then buffered,
    // giving "b-", which completes the immediate rule 2 in the same feed.
    both.feed("a");
    both.feed("b");
    const auto match = both.feed("-");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->ruleID, ruleId(2));
    // The near miss set while handling "-" is still reported after the immediate match that the
    // same key produced.
    EXPECT_EQ(both.nearMiss(), (NearMiss{ruleId(1), "ab", "-"}));
}

TEST(TriggerMatcher, ViewsOfTheRules)
{
    const std::vector<MatchRule> rules = {
        rule(1, "a", Keep, Sensitive, false, CharacterSet{"!", " "}),
        rule(2, "(", Keep, Sensitive, true), // does not compile but keeps its place
        rule(3, "", Keep),
        // Its own keys, the same as the delimiters: still its own.
        rule(4, "Bé", Drop, Adapt, false, CharacterSet{"\t", " "}),
        rule(5, "c", Keep, Ignore, false, CharacterSet{"!", " "}),
    };
    // The delimiters are given in a different order from rule 4's keys, which are otherwise the
    // same set.
    const TriggerMatcher matcher(rules, {"\t", " "});
    // rules() gives back every rule as passed, including one that does not compile and one with an
    // empty trigger.
    EXPECT_EQ(matcher.rules(), rules);
    EXPECT_EQ(matcher.delimiters(), (CharacterSet{"\t", " "}));
    // anyTerminator is the union of the delimiters and every rule's own keys: tab and space from
    // the delimiters, plus "!" from rules 1 and 5.
    EXPECT_EQ(matcher.anyTerminator(), (CharacterSet{"\t", " ", "!"}));
}

TEST(TriggerMatcher, CopiesTypeIndependently)
{
    TriggerMatcher original({rule(1, "ab"), rule(2, "(\\d)x", Keep, Sensitive, true)}, {" "});
    original.feed("a");
    // The copy is taken after "a", so both matchers hold "a". Feeding either one must leave the
    // other as it was.
    TriggerMatcher copy = original;
    EXPECT_TRUE(copy.feed("b"));
    EXPECT_EQ(original.bufferText(), "a");
    EXPECT_TRUE(original.feed("b"));

    copy.feed("7");
    copy.feed("x");
    // Moving the copy must keep the regex rule working: "7x" then space yields the capture "7".
    TriggerMatcher moved = std::move(copy);
    const auto match = moved.feed(" ");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->captures, std::vector<std::string>{"7"});

    // Copy-assigning over a matcher that has already fired must give it a regex rule that still
    // matches.
    original = moved;
    original.feed("3");
    original.feed("x");
    ASSERT_TRUE(original.feed(" "));
}

// A rebuilt matcher takes over what the user typed into the one it replaces,
// with its own keys for the characters (a new trigger, a new case rule) and
// without firing on what it takes over.
TEST(TriggerMatcher, TakesOverWhatWasTypedWithoutFiringOnIt)
{
    // The old matcher ends holding "x;S", a partial ";sig" with a capital S.
    TriggerMatcher before({rule(1, ";sig", Keep)}, {"\t"});
    for (const auto& c : typing("x;S")) {
        before.feed(c);
    }
    TriggerMatcher after(
        {rule(1, ";sig", Keep, Ignore), rule(2, ";S", Immediate), rule(3, "(\\w)+q", Keep, Sensitive, true)}, {"\t"});
    after.takeOver(before.typed());
    EXPECT_EQ(after.bufferText(), "x;S") << "nothing fired on the characters taken over";
    // ";SI" completes nothing: rule 1 still waits for the rest of its trigger and a tab.
    EXPECT_TRUE(after.feed("I") == std::nullopt);
    after.feed("g");
    // Tab is a key of rule 1, which matches ";SIg" because its case rule ignores case. The typed
    // case is reported unchanged.
    const auto match = after.feed("\t");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->ruleID, ruleId(1));
    EXPECT_EQ(match->typed, ";SIg");

    // Taking over replaces what the matcher had, and keeps the last 64.
    const auto many = std::vector<std::string>(100, "a");
    // One hundred characters are cut to the last 64, the same limit that feeding keeps.
    after.takeOver(many);
    EXPECT_EQ(after.typed().size(), TriggerMatcher::capacity);
    after.takeOver({});
    EXPECT_EQ(after.bufferText(), "");
}

TEST(TriggerMatcher, MalformedInputIsHarmless)
{
    // The regex \W+ matches non-word characters, so it can show what the bad byte was stored as.
    TriggerMatcher matcher({rule(1, "\\W+", Keep, Sensitive, true), rule(2, "ab")}, {" "});
    // Neither the bad byte nor the empty string can fire anything, since rule 1 waits for a space.
    EXPECT_FALSE(matcher.feed("\xFF"));
    EXPECT_FALSE(matcher.feed(""));
    const auto match = matcher.feed(" ");
    ASSERT_TRUE(match);
    // The typed text holds only the replacement character, so the empty feed added nothing to the
    // buffer.
    EXPECT_EQ(match->typed, "\xEF\xBF\xBD"); // the bad byte was read as U+FFFD
    // The match cleared the buffer, and the matcher keeps working: "ab" still fires.
    matcher.feed("a");
    EXPECT_TRUE(matcher.feed("b"));
}

// Without a limit, (a+)+ against a run of a's that cannot end the text
// backtracks for longer than the universe has existed; the test would hang.
TEST(TriggerMatcher, CatastrophicPatternGivesUpAndOthersStillFire)
{
    const std::vector<MatchRule> rules = {
        rule(1, "(a+)+$", Keep, Sensitive, true),
        rule(2, "(x+x+)+y", Keep, Sensitive, true),
        rule(3, "a+b", Keep, Sensitive, true),
    };
    TriggerMatcher matcher(rules, {" "});
    // Sixty a's followed by a space: the text ends in a's, so "(a+)+$" matches at once without
    // backtracking.
    for (int i = 0; i < 60; ++i) {
        matcher.feed("a");
    }
    const auto all = matcher.feed(" ");
    ASSERT_TRUE(all); // when it can match, it matches at once
    EXPECT_EQ(all->ruleID, ruleId(1));

    // The trailing "!" keeps the run of a's from ending the text, the case the comment above says
    // would backtrack without a limit. The test expects no match instead of a hang.
    for (int i = 0; i < 60; ++i) {
        matcher.feed("a");
    }
    matcher.feed("!");
    EXPECT_FALSE(matcher.feed(" "));

    // A second pattern of the same kind: x's with no "y" to end them.
    for (int i = 0; i < 40; ++i) {
        matcher.feed("x");
    }
    EXPECT_FALSE(matcher.feed(" "));

    // After two patterns gave up, a plain pattern must still fire. "a+b" matches once the "b"
    // arrives.
    for (int i = 0; i < 60; ++i) {
        matcher.feed("a");
    }
    matcher.feed("b");
    const auto later = matcher.feed(" ");
    ASSERT_TRUE(later);
    EXPECT_EQ(later->ruleID, ruleId(3));
}

namespace {

// The matcher's literal behaviour restated without tries: every rule is
// compared with the end of the buffer on every key.
class ReferenceMatcher {
public:
    ReferenceMatcher(std::vector<MatchRule> rules, CharacterSet delimiters)
        : m_rules(std::move(rules))
        , m_delimiters(std::move(delimiters))
    {
    }

    // Order matters. A repeat empties the buffer and returns at once. A terminator is tested
    // against delimiter rules before it is buffered, so those rules see the text without the key.
    // Otherwise a non-letter key may set a near miss. Then the key is buffered and only immediate
    // rules are tried, which is how "a." fires on the delimiter ".".
    std::optional<Match> feed(const std::string& c, bool isRepeat)
    {
        nearMiss.reset();
        if (isRepeat) {
            m_buffer.clear();
            return std::nullopt;
        }
        if (isTerminator(c)) {
            if (const auto found = longest(
                    [&](const MatchRule& r) { return r.timing != Immediate && keysOf(r).count(c); })) {
                const MatchRule& r = m_rules[found->first];
                // Tab is swallowed and never kept, so it adds nothing to the delete count. "abc"
                // with space deletes 4; with tab it deletes 3, keeps is false and swallows is
                // true.
                const bool tab = c == "\t";
                Match m = literal(0, found->second, static_cast<int>(count(found->second)) + (tab ? 0 : 1), c,
                                  r.timing == Keep && !tab, tab,
                                  chooseCaseTransform(r.caseRule, r.trigger, found->second));
                // The id comes from the rule itself, because literal was given 0.
                m.ruleID = r.id;
                m_buffer.clear();
                return m;
            }
        } else if (!typlark::matcher::detail::isLetterOrNumber(c)) {
            if (const auto found = longest(
                    [&](const MatchRule& r) { return r.timing != Immediate && !keysOf(r).count(c); })) {
                nearMiss = NearMiss{m_rules[found->first].id, found->second, c};
            }
        }
        m_buffer.push_back(c);
        // Dropping from the front keeps the last 64 characters, the same limit the real matcher
        // keeps.
        if (m_buffer.size() > TriggerMatcher::capacity) {
            m_buffer.erase(m_buffer.begin());
        }
        // Immediate rules see the buffer with the new key included, so a trigger ending in that
        // key can complete.
        if (const auto found = longest([](const MatchRule& r) { return r.timing == Immediate; })) {
            const MatchRule& r = m_rules[found->first];
            Match m = literal(0, found->second, static_cast<int>(count(found->second)), std::nullopt, false, false,
                              chooseCaseTransform(r.caseRule, r.trigger, found->second));
            m.ruleID = r.id;
            m_buffer.clear();
            return m;
        }
        return std::nullopt;
    }
    void backspace()
    {
        if (!m_buffer.empty()) {
            m_buffer.pop_back();
        }
    }

    // Cleared at the start of every feed, so it holds only what the latest key left, like
    // matcher.nearMiss().
    std::optional<NearMiss> nearMiss;

private:
    using Keys = typlark::matcher::detail::CharacterKeys;

    static std::size_t count(const std::string& s) { return typlark::core::unicode::graphemeCount(s); }
    // A rule's own keys replace the shared delimiters entirely; they are not added to them.
    const CharacterSet& keysOf(const MatchRule& r) const { return r.terminators ? *r.terminators : m_delimiters; }
    // A key is a terminator if it is a shared delimiter or a key of any single rule.
    bool isTerminator(const std::string& c) const
    {
        if (m_delimiters.count(c)) {
            return true;
        }
        for (const MatchRule& r : m_rules) {
            if (r.terminators && r.terminators->count(c)) {
                return true;
            }
        }
        return false;
    }

    // Finds the longest non-regex, non-empty trigger at the end of the buffer that accept allows.
    // Case-sensitive rules are tried in a first pass and the rest in a second. A rule must be
    // strictly longer than the best so far, so ties go to the sensitive pass, then to the earlier
    // rule. For example, "sig" (ignore) and "Sig" on "Sig" gives rule 2.
    template <typename Accept> std::optional<std::pair<std::size_t, std::string>> longest(Accept accept) const
    {
        std::optional<std::pair<std::size_t, std::string>> best;
        std::size_t bestLength = 0;
        for (const bool sensitivePass : {true, false}) {
            for (std::size_t i = 0; i < m_rules.size(); ++i) {
                const MatchRule& r = m_rules[i];
                if (r.isRegex || r.trigger.empty() || (r.caseRule == CaseRule::sensitive) != sensitivePass
                    || !accept(r)) {
                    continue;
                }
                const auto trigger = typlark::core::unicode::graphemes(r.trigger);
                // A trigger longer than the buffer cannot match, and one no longer than the best
                // so far cannot win.
                if (trigger.size() > m_buffer.size() || trigger.size() <= bestLength) {
                    continue;
                }
                bool equal = true;
                const std::size_t offset = m_buffer.size() - trigger.size();
                for (std::size_t k = 0; k < trigger.size() && equal; ++k) {
                    const std::string& typed = m_buffer[offset + k];
                    // Canonical forms make precomposed and decomposed spellings of "é" compare
                    // equal. Folded forms also ignore case. Adapt rules are compared folded, since
                    // only sensitive rules are in the first pass.
                    equal = sensitivePass ? Keys::canonicalForm(typed) == Keys::canonicalForm(trigger[k])
                                          : Keys::foldedForm(typed) == Keys::foldedForm(trigger[k]);
                }
                if (equal) {
                    // The reported text is rebuilt from the buffer, so it keeps the case and
                    // spelling the user typed, not the trigger's.
                    std::string typed;
                    for (std::size_t k = offset; k < m_buffer.size(); ++k) {
                        typed += m_buffer[k];
                    }
                    best = std::make_pair(i, typed);
                    bestLength = trigger.size();
                }
            }
        }
        return best;
    }

    std::vector<MatchRule> m_rules;
    CharacterSet m_delimiters;
    std::vector<std::string> m_buffer;
};

} // namespace

TEST(TriggerMatcher, RandomTypingAgreesWithComparingEveryRule)
{
    // Precomposed é, decomposed É and precomposed É exercise both canonical equivalence and case
    // folding within one character.
    const std::vector<std::string> letters = {"a", "b", "A", "B", "\xC3\xA9", "E\xCC\x81", "\xC3\x89", ";", "1"};
    // These keys are delimiters, rule keys, non-letter keys that can cause near misses, and the
    // backspace and repeat markers.
    const std::vector<std::string> others = {" ", "\t", "-", ".", "!", "<BS>", "<R>"};
    int matches = 0;
    int nearMisses = 0;
    // Fixed seeds make every stream reproducible, and each failure message prints the seed and
    // step.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 random(seed);
        std::vector<MatchRule> rules;
        // Forty random rules: triggers of 1 to 4 characters, a quarter with keys of their own, and
        // timing and case rules cast from 0 to 2.
        for (std::uint32_t i = 0; i < 40; ++i) {
            std::string trigger;
            const auto length = 1 + random() % 4;
            for (unsigned k = 0; k < length; ++k) {
                trigger += letters[random() % letters.size()];
            }
            std::optional<CharacterSet> keys;
            if (random() % 4 == 0) {
                keys = random() % 2 ? CharacterSet{"."} : CharacterSet{"\t", "!"};
            }
            rules.push_back(rule(i + 1, trigger, static_cast<TimingRule>(random() % 3),
                                 static_cast<CaseRule>(random() % 3), false, keys));
        }
        const CharacterSet delimiters{" ", "\t"};
        TriggerMatcher matcher(rules, delimiters);
        ReferenceMatcher reference(rules, delimiters);
        for (int step = 0; step < 3000; ++step) {
            // Three keys in four are letters, so triggers get completed often enough to match.
            const bool letter = random() % 4 != 0;
            const std::string key = letter ? letters[random() % letters.size()] : others[random() % others.size()];
            if (key == "<BS>") {
                matcher.backspace();
                reference.backspace();
                continue;
            }
            const bool repeat = key == "<R>";
            // A repeat is always fed as "a" with the flag set; both matchers should empty their
            // buffers on it.
            const std::string c = repeat ? "a" : key;
            const auto match = matcher.feed(c, repeat);
            // ASSERT stops at the first disagreement, since the two buffers would differ from then
            // on and every later step would fail too.
            ASSERT_EQ(match, reference.feed(c, repeat)) << "seed " << seed << " step " << step;
            ASSERT_EQ(matcher.nearMiss(), reference.nearMiss) << "seed " << seed << " step " << step;
            matches += match ? 1 : 0;
            nearMisses += matcher.nearMiss() ? 1 : 0;
        }
    }
    // The streams must exercise both answers, or agreeing proves little.
    EXPECT_GT(matches, 1000);
    // Near misses are counted from the matcher after each feed, since a near miss is cleared by
    // the next key.
    EXPECT_GT(nearMisses, 100);
}
