// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "TestRules.h"
#include "core/Unicode.h"
#include "matcher/TriggerMatcher.h"

using namespace typlark::matcher;
using typlark::core::Uuid;
using typlark::matcher::test::rule;
using typlark::matcher::test::ruleId;

namespace {

// Short names that keep the case tables below readable.
constexpr auto Immediate = TimingRule::immediate;
constexpr auto Keep = TimingRule::atDelimiterKeep;
constexpr auto Ignore = CaseRule::ignore;
constexpr auto Sensitive = CaseRule::sensitive;

// The definition, pair by pair: every candidate against every later one.
std::vector<Conflict> pairwiseConflicts(const std::vector<MatchRule>& rules)
{
    namespace u = typlark::core::unicode;
    // The comparison form lowercases first when needed, then applies NFC, then splits into
    // grapheme clusters, so prefixes are only whole characters.
    auto form = [](const MatchRule& r, bool lower) {
        return u::graphemes(u::nfc(lower ? u::lowercased(r.trigger) : r.trigger));
    };
    auto startsWith = [](const std::vector<std::string>& s, const std::vector<std::string>& prefix) {
        return s.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), s.begin());
    };
    // Regex rules and empty triggers never take part.
    std::vector<const MatchRule*> candidates;
    for (const MatchRule& r : rules) {
        if (!r.isRegex && !r.trigger.empty()) {
            candidates.push_back(&r);
        }
    }
    std::vector<Conflict> out;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // Each unordered pair is visited once with i before j, so conflicts come out in rule order
        // and a duplicate names the earlier rule first.
        for (std::size_t j = i + 1; j < candidates.size(); ++j) {
            const MatchRule& a = *candidates[i];
            const MatchRule& b = *candidates[j];
            // Folding applies unless both rules are case-sensitive. For example, "Sig" sensitive
            // against "sig" ignoring case folds both to "sig", which is a duplicate.
            const bool lower = a.caseRule != Sensitive || b.caseRule != Sensitive;
            const auto fa = form(a, lower);
            const auto fb = form(b, lower);
            // Equality is tested first, so two equal immediate triggers count as a duplicate, not
            // as shadowing.
            if (fa == fb) {
                out.push_back(Conflict::duplicate(a.id, b.id));
            } else if (a.timing == Immediate && startsWith(fb, fa)) {
                out.push_back(Conflict::shadowed(a.id, b.id));
            } else if (b.timing == Immediate && startsWith(fa, fb)) {
                out.push_back(Conflict::shadowed(b.id, a.id));
            }
        }
    }
    return out;
}

// Clusters straight from the description, on ordered maps.
std::vector<ConflictCluster> referenceClusters(const std::vector<MatchRule>& rules,
                                               const std::vector<Conflict>& conflicts)
{
    // emplace keeps the first index of a repeated id. Ids not among the rules sort after all the
    // others.
    std::map<Uuid, std::size_t> position;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        position.emplace(rules[i].id, i);
    }
    auto pos = [&](const Uuid& id) { return position.count(id) ? position.at(id) : SIZE_MAX; };
    // Orders ids by rule position, with ties broken by their string form.
    auto order = [&](std::vector<Uuid>& ids) {
        std::sort(ids.begin(), ids.end(), [&](const Uuid& a, const Uuid& b) {
            return pos(a) != pos(b) ? pos(a) < pos(b) : a.toString() < b.toString();
        });
    };
    std::map<Uuid, Uuid> parent;
    // Union-find with path compression. A node exists only for ids named in some duplicate.
    std::function<Uuid(Uuid)> find = [&](Uuid id) {
        return parent.at(id) == id ? id : parent[id] = find(parent.at(id));
    };
    std::map<Uuid, std::set<Uuid>> shadowed;
    // Duplicates merge sets. Shadowed conflicts are grouped by the shorter id, and std::set drops
    // repeated longer ids.
    for (const Conflict& c : conflicts) {
        if (c.kind() == Conflict::Kind::duplicate) {
            parent.emplace(c.first(), c.first());
            parent.emplace(c.second(), c.second());
            const Uuid a = find(c.first());
            const Uuid b = find(c.second());
            if (a != b) {
                // Which root wins does not matter, because members are re-sorted by position
                // afterwards.
                parent[a] = b;
            }
        } else {
            shadowed[c.shorter()].insert(c.longer());
        }
    }
    std::map<Uuid, std::vector<Uuid>> groups;
    for (const auto& [id, p] : parent) {
        groups[find(id)].push_back(id);
    }
    std::vector<ConflictCluster> out;
    for (auto& [root, members] : groups) {
        // Only groups of two or more become sameTrigger clusters.
        if (members.size() >= 2) {
            order(members);
            out.push_back({ConflictCluster::Kind::sameTrigger, members, std::nullopt});
        }
    }
    // One cluster per shorter rule: that rule first, then the rules it shadows by position, with
    // the shorter id recorded.
    for (const auto& [shorter, longer] : shadowed) {
        std::vector<Uuid> rest(longer.begin(), longer.end());
        order(rest);
        std::vector<Uuid> members{shorter};
        members.insert(members.end(), rest.begin(), rest.end());
        out.push_back({ConflictCluster::Kind::shadowed, members, shorter});
    }
    // Stable sort by the first member's position, with ties broken by cluster id. In the table,
    // {2, 1} and {2, 3} both start at rule 2, and the id with 1 sorts first.
    std::stable_sort(out.begin(), out.end(), [&](const ConflictCluster& a, const ConflictCluster& b) {
        const std::size_t pa = a.members.empty() ? SIZE_MAX : pos(a.members.front());
        const std::size_t pb = b.members.empty() ? SIZE_MAX : pos(b.members.front());
        return pa != pb ? pa < pb : a.id() < b.id();
    });
    return out;
}

// Turns small numbers into the fixed ids the rule helper assigns.
std::vector<Uuid> ids(std::initializer_list<std::uint32_t> ns)
{
    std::vector<Uuid> out;
    for (auto n : ns) {
        out.push_back(ruleId(n));
    }
    return out;
}

} // namespace

// Each case lists the conflicts in the exact order expected and the clusters that follow from
// them.
TEST(TriggerConflicts, Cases)
{
    using K = ConflictCluster::Kind;
    struct Case {
        const char* name;
        std::vector<MatchRule> rules;
        std::vector<Conflict> conflicts;
        std::vector<ConflictCluster> clusters;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, {}, {}},
        {"regex rules never take part",
         {rule(1, "a", Immediate, Sensitive, true), rule(2, "a", Keep, Sensitive, true)},
         {},
         {}},
        {"an immediate rule listed after the longer one",
         {rule(1, "ab", Keep), rule(2, "a")},
         {Conflict::shadowed(ruleId(2), ruleId(1))},
         {{K::shadowed, ids({2, 1}), ruleId(2)}}},
        {"only an immediate rule shadows", {rule(1, "a", Keep), rule(2, "ab", Keep)}, {}, {}},
        {"triggers equal when folded, one rule ignoring case",
         {rule(1, "Sig", Keep), rule(2, "sig", Keep, Ignore)},
         {Conflict::duplicate(ruleId(1), ruleId(2))},
         {{K::sameTrigger, ids({1, 2}), std::nullopt}}},
        {"triggers that differ in case, both sensitive",
         {rule(1, "Sig", Immediate), rule(2, "sig", Immediate)},
         {},
         {}},
        {"three equal triggers",
         {rule(1, "x", Keep), rule(2, "x", Keep), rule(3, "x", Keep)},
         {Conflict::duplicate(ruleId(1), ruleId(2)), Conflict::duplicate(ruleId(1), ruleId(3)),
          Conflict::duplicate(ruleId(2), ruleId(3))},
         {{K::sameTrigger, ids({1, 2, 3}), std::nullopt}}},
        {"a chain of immediate prefixes",
         {rule(1, "a"), rule(2, "ab"), rule(3, "abc", Keep)},
         {Conflict::shadowed(ruleId(1), ruleId(2)), Conflict::shadowed(ruleId(1), ruleId(3)),
          Conflict::shadowed(ruleId(2), ruleId(3))},
         {{K::shadowed, ids({1, 2, 3}), ruleId(1)}, {K::shadowed, ids({2, 3}), ruleId(2)}}},
        {"two equal immediate triggers that begin a longer one",
         {rule(1, "ab", Keep), rule(2, "a"), rule(3, "a")},
         {Conflict::shadowed(ruleId(2), ruleId(1)), Conflict::shadowed(ruleId(3), ruleId(1)),
          Conflict::duplicate(ruleId(2), ruleId(3))},
         // Same first member: by id, and {1, 2} sorts before {2, 3}.
         {{K::shadowed, ids({2, 1}), ruleId(2)},
          {K::sameTrigger, ids({2, 3}), std::nullopt},
          {K::shadowed, ids({3, 1}), ruleId(3)}}},
        {"duplicates chain into one cluster",
         {rule(1, "AB", Keep, Ignore), rule(2, "ab", Keep), rule(3, "Ab", Keep, Ignore)},
         {Conflict::duplicate(ruleId(1), ruleId(2)), Conflict::duplicate(ruleId(1), ruleId(3)),
          Conflict::duplicate(ruleId(2), ruleId(3))},
         {{K::sameTrigger, ids({1, 2, 3}), std::nullopt}}},
        {"a prefix must be whole characters",
         {rule(1, "e"), rule(2, "e\xCC\x81x", Keep), rule(3, "\xC3\xA9"), rule(4, "e\xCC\x81y", Keep)},
         {Conflict::shadowed(ruleId(3), ruleId(2)), Conflict::shadowed(ruleId(3), ruleId(4))},
         {{K::shadowed, ids({3, 2, 4}), ruleId(3)}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TriggerMatcher::conflicts(c.rules), c.conflicts) << c.name;
        EXPECT_EQ(TriggerMatcher::clusters(c.rules), c.clusters) << c.name;
    }
}

TEST(TriggerConflicts, DuplicatesJoinAcrossPairs)
{
    // a = b when folded, b = c exactly, but a and c are both sensitive and differ.
    const std::vector<MatchRule> rules = {rule(1, "Ab", Keep), rule(2, "ab", Keep, Ignore), rule(3, "AB", Keep)};
    // Rules 1 and 3 are both sensitive and differ, so no pair joins them directly. The cluster
    // still holds all three because rule 2 links them.
    EXPECT_EQ(
        TriggerMatcher::conflicts(rules),
        (std::vector<Conflict>{Conflict::duplicate(ruleId(1), ruleId(2)), Conflict::duplicate(ruleId(2), ruleId(3))}));
    const auto clusters = TriggerMatcher::clusters(rules);
    ASSERT_EQ(clusters.size(), 1u);
    EXPECT_EQ(clusters[0].members, ids({1, 2, 3}));
}

// The cluster id is built from the members in sorted order joined by "-", independent of kind and
// listed order. ruleIDs returns the shorter rule first, then the longer.
TEST(TriggerConflicts, ClusterIdIgnoresOrderAndKind)
{
    const ConflictCluster a{ConflictCluster::Kind::sameTrigger, ids({2, 1}), std::nullopt};
    const ConflictCluster b{ConflictCluster::Kind::shadowed, ids({1, 2}), ruleId(1)};
    EXPECT_EQ(a.id(), b.id());
    EXPECT_EQ(a.id(), "00000000-0000-0000-0000-000000000001-00000000-0000-0000-0000-000000000002");
    EXPECT_EQ(Conflict::shadowed(ruleId(1), ruleId(2)).ruleIDs(), (std::array<Uuid, 2>{ruleId(1), ruleId(2)}));
}

// The id 1 appears twice. This only checks that clustering finishes and reports something.
TEST(TriggerConflicts, RepeatedIdsDoNotFail)
{
    const std::vector<MatchRule> rules = {rule(1, "a"), rule(1, "ab", Keep), rule(2, "a")};
    const auto clusters = TriggerMatcher::clusters(rules);
    EXPECT_FALSE(clusters.empty());
}

// The sorted search must report exactly what comparing every pair reports,
// in the same order, on sets full of case variants, canonical equivalents,
// shared prefixes and CR LF.
TEST(TriggerConflicts, SameAsComparingEveryPair)
{
    // Mixes letter cases, precomposed and decomposed forms, CR and LF, and multi-byte characters,
    // so folding, normalisation and cluster boundaries all come into play.
    const std::vector<std::string> alphabet = {
        "a",        "b",        "A",        "B",  ";",  "\xC3\xA9", "\xC3\x89", "e\xCC\x81",        "e",
        "\xCE\xA3", "\xCF\x83", "\xC3\x9F", "\r", "\n", "\xC4\xB0", "i",        "\xF0\x9F\x87\xAB", "\xF0\x9F\x87\xB7",
    };
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        // Seeds 1 to 30 build 60 rules each, and seeds 31 to 40 build 400.
        const int count = seed <= 30 ? 60 : 400;
        std::vector<MatchRule> rules;
        for (int i = 0; i < count; ++i) {
            std::string trigger;
            const int length = static_cast<int>(random() % 5);
            for (int k = 0; k < length; ++k) {
                // Odd seeds draw from all 18 entries and even seeds from only the first 6, which
                // makes equal and prefix triggers far more common.
                trigger += alphabet[random() % (seed % 2 ? alphabet.size() : 6)];
            }
            const auto timing = static_cast<TimingRule>(random() % 3);
            const auto caseRule = static_cast<CaseRule>(random() % 3);
            // random() % 3 picks among the first three values of each enum, and about one rule in
            // ten is a regex. The ids do not follow list order, so output order has to come from
            // rule positions.
            rules.push_back(rule(static_cast<std::uint32_t>(1000 + (random() % 100000) * 64 + i), trigger, timing,
                                 caseRule, random() % 10 == 0));
        }
        const std::vector<Conflict> expected = pairwiseConflicts(rules);
        const std::vector<Conflict> actual = TriggerMatcher::conflicts(rules);
        // ASSERT ends the test at the first differing seed, so clusters are only compared once the
        // conflicts agree.
        ASSERT_EQ(actual, expected) << "seed " << seed;
        // The reference clusters are built from the pairwise list, so both cluster paths start
        // from the same conflicts.
        EXPECT_EQ(TriggerMatcher::clusters(rules), referenceClusters(rules, expected)) << "seed " << seed;
    }
}
