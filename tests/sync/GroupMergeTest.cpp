// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "SyncFixture.h"
#include "sync/GroupMerge.h"

using namespace typlark;
using namespace typlark::test;
using sync::GroupMerge::merge;

namespace {

// 10:00:00 on the day of kT0.
const core::Date kTen = core::Date{} + std::chrono::seconds(1'741'946'400);

// Returns a copy of `s` with only its text and modification time replaced; every other field comes
// from `s`, so all versions made from one original share its identity.
core::Snippet edited(core::Snippet s, std::string content, core::Date at)
{
    s.content = std::move(content);
    s.modifiedAt = at;
    return s;
}

// Collects the texts in group order, so an expectation checks both which snippets survived and
// their order.
std::vector<std::string> contents(const core::SnippetGroup& g)
{
    std::vector<std::string> out;
    for (const auto& s : g.snippets) {
        out.push_back(s.content);
    }
    return out;
}

} // namespace

// One snippet, three versions; each row says which exist and how they differ.
struct PresenceRow {
    const char* name;
    bool base, local, remote;
    const char* localContent; // "base" keeps the base's text
    const char* remoteContent;
    std::vector<std::string> kept;
    std::vector<std::string> setAside;
};

class PresenceTable : public ::testing::TestWithParam<PresenceRow> { };

TEST_P(PresenceTable, KeepsAndSetsAside)
{
    const auto& row = GetParam();
    // Dating the original an hour before kTen makes every edited version strictly newer than the
    // base.
    const auto original = snippet("sig", "base", kTen - std::chrono::hours(1));
    // Local edits at .2 s, remote ones at .9 s of the same second: a tie in
    // whole seconds goes to the other side.
    auto version = [&](const char* content, core::Date at) {
        // A row's "base" text yields the original itself, timestamp included, so that side counts
        // as unchanged; any other text becomes an edit at `at`.
        return std::string(content) == "base" ? original : edited(original, content, at);
    };
    auto base = group("G");
    auto local = base;
    auto remote = base;
    base.snippets = {original};
    // Each side starts empty and gets the snippet only if the row says it exists there, so an
    // absent snippet stands for one removed on that side or never made there.
    local.snippets.clear();
    remote.snippets.clear();
    if (row.local) {
        local.snippets = {version(row.localContent, kTen + 200ms)};
    }
    if (row.remote) {
        remote.snippets = {version(row.remoteContent, kTen + 900ms)};
    }
    // An empty optional stands for a group the two sides never agreed on, so there is nothing to
    // tell an edit from an addition.
    std::optional<core::SnippetGroup> b;
    if (row.base) {
        b = base;
    }
    const auto result = merge(b, local, remote);
    EXPECT_EQ(contents(result.merged), row.kept) << row.name;
    if (row.setAside.empty()) {
        EXPECT_FALSE(result.setAside) << row.name;
    } else {
        ASSERT_TRUE(result.setAside) << row.name;
        EXPECT_EQ(contents(*result.setAside), row.setAside) << row.name;
        // The set-aside group carries the merged group's id.
        EXPECT_EQ(result.setAside->id, result.merged.id);
    }
}

// Rows hold the three presence flags, both sides' texts, then the expected kept and set-aside
// texts; e.g. "removed there, changed here" keeps "here", while "removed there, unchanged here"
// follows the removal and keeps nothing.
INSTANTIATE_TEST_SUITE_P(
    Rows, PresenceTable,
    ::testing::Values(PresenceRow{"both alike", true, true, true, "same", "same", {"same"}, {}},
                      PresenceRow{"changed there only", true, true, true, "base", "there", {"there"}, {}},
                      PresenceRow{"changed here only", true, true, true, "here", "base", {"here"}, {}},
                      PresenceRow{
                          "changed on both, same second", true, true, true, "here", "there", {"there"}, {"here"}},
                      PresenceRow{"no base, differing", false, true, true, "here", "there", {"there"}, {"here"}},
                      PresenceRow{"removed there, unchanged here", true, true, false, "base", "", {}, {}},
                      PresenceRow{"removed there, changed here", true, true, false, "here", "", {"here"}, {}},
                      PresenceRow{"new here", false, true, false, "here", "", {"here"}, {}},
                      PresenceRow{"removed here, unchanged there", true, false, true, "", "base", {}, {}},
                      PresenceRow{"removed here, changed there", true, false, true, "", "there", {"there"}, {}},
                      PresenceRow{"new there", false, false, true, "", "there", {"there"}, {}}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "both alike" becomes
        // "both_alike".
        std::string name = info.param.name;
        for (auto& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) {
                c = '_';
            }
        }
        return name;
    });

TEST(GroupMerge, ALaterWholeSecondWinsAConflict)
{
    const auto original = snippet("sig", "base", kTen - std::chrono::hours(1));
    // Local at 10:00:01 against remote at 10:00:00.9: only 0.1 s apart, but in whole seconds local
    // is later (01 against 00), so "here" is kept and "there" is set aside.
    auto local = group("G", {edited(original, "here", kTen + std::chrono::seconds(1))});
    auto remote = local;
    remote.snippets = {edited(original, "there", kTen + 900ms)};
    const auto result = merge(std::nullopt, local, remote);
    EXPECT_EQ(contents(result.merged), std::vector<std::string>{"here"});
    ASSERT_TRUE(result.setAside);
    EXPECT_EQ(contents(*result.setAside), std::vector<std::string>{"there"});
}

TEST(GroupMerge, CountersMergeWithoutConflict)
{
    auto mine = snippet("sig");
    mine.rare().expansionCount = 3;
    mine.rare().lastExpandedAt = kTen;
    auto theirs = mine;
    theirs.rare().expansionCount = 5;
    theirs.rare().lastExpandedAt.reset();
    auto local = group("G", {mine});
    auto remote = local;
    remote.snippets = {theirs};
    // Base equals local, so only the remote differs, and only in counters: the higher count wins
    // (5 over 3), a set last-expansion date wins over none, and nothing is set aside.
    const auto result = merge(local, local, remote);
    EXPECT_FALSE(result.setAside);
    ASSERT_EQ(result.merged.snippets.size(), 1u);
    EXPECT_EQ(result.merged.snippets[0].expansionCount(), 5);
    EXPECT_EQ(result.merged.snippets[0].lastExpandedAt(), kTen);
}

TEST(GroupMerge, GroupFieldsComeFromTheSideThatChangedThem)
{
    auto base = group("Work");
    auto local = base;
    auto remote = base;
    local.name = "Office";
    local.modifiedAt = kTen;
    remote.modifiedAt = kTen + std::chrono::hours(1); // later, but its fields are the base's
    EXPECT_EQ(merge(base, local, remote).merged.name, "Office");
    // The merged modifiedAt is the remote's later one, although the name came from local.
    EXPECT_EQ(merge(base, local, remote).merged.modifiedAt, remote.modifiedAt);

    // Both changed: the later exact instant; a tie goes to the other side.
    remote.name = "Job";
    EXPECT_EQ(merge(base, local, remote).merged.name, "Job");
    // One millisecond is enough here: group fields compare exact instants, unlike snippet edits,
    // which compare whole seconds.
    local.modifiedAt = remote.modifiedAt + 1ms;
    EXPECT_EQ(merge(base, local, remote).merged.name, "Office");
    local.modifiedAt = remote.modifiedAt;
    EXPECT_EQ(merge(base, local, remote).merged.name, "Job");
}

TEST(GroupMerge, OrderFollowsTheOtherSideThenNewLocalSnippets)
{
    const auto a = snippet("a"), b = snippet("b"), c = snippet("c"), d = snippet("d");
    auto local = group("G", {a, b, d});
    auto remote = local;
    remote.snippets = {c, b, a};
    const auto result = merge(std::nullopt, local, remote);
    std::vector<std::string> order;
    for (const auto& s : result.merged.snippets) {
        order.push_back(s.abbreviation);
    }
    // Remote's order c, b, a is kept and d, present only locally, is appended; no snippet differs,
    // so nothing is set aside.
    EXPECT_EQ(order, (std::vector<std::string>{"c", "b", "a", "d"}));
    EXPECT_FALSE(result.setAside);
}

TEST(SyncComparisons, DatesCountInWholeSeconds)
{
    auto a = snippet("x");
    auto b = a;
    a.createdAt = kTen + 100ms;
    b.createdAt = kTen + 500ms;
    // 10:00:00.1 and 10:00:00.5 lie in the same whole second, so the two snippets count as equal.
    EXPECT_TRUE(sync::sameContent(a, b));
    a.createdAt = kTen - 100ms; // 09:59:59.9 against 10:00:00.1
    b.createdAt = kTen + 100ms;
    EXPECT_FALSE(sync::sameContent(a, b));
    b = a;
    b.rare().expansionCount = 9;
    b.rare().lastExpandedAt = kTen;
    // Expansion counters are not part of the compared content.
    EXPECT_TRUE(sync::sameContent(a, b));
    // Data kept in `extra` is compared, unlike the counters.
    b.rare().extra["future"] = core::JSONValue(nlohmann::json(1));
    EXPECT_FALSE(sync::sameContent(a, b));
}

TEST(SyncComparisons, SyncEqualsIgnoresGroupModificationButNotOrder)
{
    const auto a = snippet("a"), b = snippet("b");
    auto one = group("G", {a, b});
    auto two = one;
    two.modifiedAt = kTen;
    // Only the group's modifiedAt differs here; snippet order and excludedApps are compared below.
    EXPECT_TRUE(sync::syncEquals(one, two));
    two.snippets = {b, a};
    EXPECT_FALSE(sync::syncEquals(one, two));
    two = one;
    two.excludedApps = {"org.gnome.Terminal"};
    EXPECT_FALSE(sync::syncEquals(one, two));
}
