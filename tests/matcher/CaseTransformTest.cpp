// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <unordered_set>

#include "matcher/CaseTransform.h"
#include "matcher/Conflict.h"
#include "matcher/ConflictCluster.h"
#include "matcher/Match.h"
#include "matcher/Matcher.h"

using namespace typlark::matcher;

// Each row gives the rule, the stored trigger, what was typed and the transform expected. Under
// adapt in these rows, a capital first letter gives capitalized, and all capitals with at least
// two letters gives uppercased. A lowercase first letter, text typed as stored, or no letters at
// all gives none, and ignore and sensitive give none.
TEST(CaseTransform, ChosenFromWhatWasTyped)
{
    struct Case {
        CaseRule rule;
        const char* trigger;
        const char* typed;
        CaseTransform expected;
    };
    const Case cases[] = {
        {CaseRule::adapt, ";sig", ";Sig", CaseTransform::capitalized},
        {CaseRule::adapt, ";sig", ";SIG", CaseTransform::uppercased},
        {CaseRule::adapt, ";sig", ";sig", CaseTransform::none},
        {CaseRule::adapt, ";sig", ";sIG", CaseTransform::none}, // first letter lower
        {CaseRule::adapt, ";s", ";S", CaseTransform::capitalized}, // one letter is never "all capitals"
        {CaseRule::adapt, "Sig", "Sig", CaseTransform::none}, // typed as stored
        {CaseRule::adapt, "Sig", "SIG", CaseTransform::uppercased},
        {CaseRule::adapt, "ABC", "ABC", CaseTransform::uppercased}, // all capitals beats "as stored"
        {CaseRule::adapt, "S", "S", CaseTransform::none},
        {CaseRule::adapt, ";12", ";12", CaseTransform::none}, // no letters
        {CaseRule::adapt, "1a", "1A", CaseTransform::capitalized}, // digits are not letters
        {CaseRule::adapt, "\xC3\xA9t\xC3\xA9", "\xC3\x89t\xC3\xA9", CaseTransform::capitalized}, // "été" typed "Été"
        {CaseRule::adapt, "\xC3\x89t\xC3\xA9", "E\xCC\x81t\xC3\xA9",
         CaseTransform::none}, // canonically equal to the trigger
        {CaseRule::adapt, "\xC3\xA9", "\xC3\x89", CaseTransform::capitalized},
        {CaseRule::ignore, ";sig", ";SIG", CaseTransform::none},
        {CaseRule::sensitive, ";SIG", ";SIG", CaseTransform::none},
    };
    for (const Case& c : cases) {
        // The message names the trigger and the typed text, so a failing row can be told apart
        // from the rest.
        EXPECT_EQ(chooseCaseTransform(c.rule, c.trigger, c.typed), c.expected) << c.trigger << " typed " << c.typed;
    }
}

// capitalized changes only the first grapheme cluster and can make the text longer, as the row
// expecting "SSx" shows; a leading digit leaves nothing to change. uppercased maps every letter,
// and empty text stays empty under both.
TEST(CaseTransform, Apply)
{
    struct Case {
        CaseTransform transform;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {CaseTransform::none, "aBc", "aBc"},
        {CaseTransform::capitalized, "", ""},
        {CaseTransform::capitalized, "hello WORLD", "Hello WORLD"},
        {CaseTransform::capitalized,
         "\xC3\x9F"
         "x",
         "SSx"}, // ß maps to two letters
        {CaseTransform::capitalized, "e\xCC\x81t\xC3\xA9", "E\xCC\x81t\xC3\xA9"}, // first cluster only
        {CaseTransform::capitalized, "1abc", "1abc"},
        {CaseTransform::uppercased, "\xC3\xA9", "\xC3\x89"},
        {CaseTransform::uppercased,
         "stra\xC3\x9F"
         "e",
         "STRASSE"},
        {CaseTransform::uppercased, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(apply(c.transform, c.text), c.expected) << c.text;
    }
}

// trailing() yields the delimiter only when keepsDelimiter is set and a delimiter is present; if
// either is missing it gives an empty string. The last check expects the always-consumed
// terminators to be exactly a tab.
TEST(MatchValues, TrailingIsTheKeptDelimiter)
{
    Match match;
    match.delimiter = " ";
    match.keepsDelimiter = true;
    EXPECT_EQ(match.trailing(), " ");
    match.keepsDelimiter = false;
    EXPECT_EQ(match.trailing(), "");
    match.keepsDelimiter = true;
    match.delimiter.reset();
    EXPECT_EQ(match.trailing(), "");
    EXPECT_EQ(alwaysConsumedTerminators(), CharacterSet{"\t"});
}

// Used through the Matcher base, NoMatcher must reject every key in both feed forms and never
// report a near miss, even after backspace and reset.
TEST(MatchValues, NoMatcherNeverMatches)
{
    NoMatcher matcher;
    Matcher& m = matcher;
    for (const char* c : {"a", "\t", " ", ";"}) {
        EXPECT_FALSE(m.feed(c));
        EXPECT_FALSE(m.feed(c, true));
        EXPECT_FALSE(m.nearMiss());
    }
    m.backspace();
    m.reset();
    EXPECT_FALSE(m.nearMiss());
}

// The values go into hash sets (the editor keys issues by them): equal
// values must land together.
TEST(MatchValues, EqualValuesHashAlike)
{
    // Each set receives a value and its copy, so a size of 1 shows that equality and hashing
    // agree. Where a distinct value is also added, such as the third NearMiss with another
    // delimiter, or a shadowed Conflict beside the duplicates, the expected size is 2.
    Match m;
    m.typed = "abc";
    m.delimiter = " ";
    m.captures = {"1"};
    m.namedCaptures = {{"n", "1"}};
    EXPECT_EQ((std::unordered_set<Match>{m, Match(m)}).size(), 1u);
    EXPECT_EQ((std::unordered_set<NearMiss>{{{}, "abc", "-"}, {{}, "abc", "-"}, {{}, "abc", "!"}}).size(), 2u);
    MatchRule rule{{}, "x", TimingRule::immediate, CaseRule::adapt, false, CharacterSet{"\t"}};
    EXPECT_EQ((std::unordered_set<MatchRule>{rule, MatchRule(rule)}).size(), 1u);
    const auto id = typlark::core::Uuid::random();
    EXPECT_EQ((std::unordered_set<Conflict>{Conflict::duplicate(id, {}), Conflict::duplicate(id, {}),
                                            Conflict::shadowed(id, {})})
                  .size(),
              2u);
    // The copy has the same kind, members and shorter id, so the set holds one entry.
    const ConflictCluster cluster{ConflictCluster::Kind::shadowed, {id}, id};
    EXPECT_EQ((std::unordered_set<ConflictCluster>{cluster, ConflictCluster(cluster)}).size(), 1u);
}
