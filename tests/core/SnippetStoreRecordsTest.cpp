// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "StoreFixture.h"

using namespace typlark::core;
using namespace typlark::test;

// Each test starts from a loaded, flushed, empty library with saved cleared, so assertions count
// only the test's own saves.
class SnippetStoreRecordsTest : public StoreTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(store().load());
        ASSERT_TRUE(store().flush());
        saved.clear();
    }

    // Collects each group's order in the store's order.
    std::vector<std::int64_t> orders()
    {
        std::vector<std::int64_t> out;
        for (const auto& g : store().groups()) {
            out.push_back(g.order);
        }
        return out;
    }
};

// A group added with order 0 gets one more than the highest order present. After orders 0, 1, 4
// and 2, the new group gets 5; alone in the store, the first keeps 0.
TEST_F(SnippetStoreRecordsTest, AddingGroupsNumbersOrderZeroAfterTheHighest)
{
    auto& s = store();
    s.add(makeGroup("first", 0));
    EXPECT_EQ(orders(), (std::vector<std::int64_t>{0}));
    s.add(makeGroup("a", 1));
    s.add(makeGroup("b", 4));
    s.add(makeGroup("c", 2));
    s.add(makeGroup("new", 0));
    EXPECT_EQ(s.groups().back().order, 5);

    // The same id twice: both are kept, lookups find the first.
    auto twin = s.groups()[1];
    twin.name = "twin";
    s.add(twin);
    EXPECT_EQ(s.groups().size(), 6u);
    EXPECT_EQ(s.group(twin.id)->name, "a");
}

TEST_F(SnippetStoreRecordsTest, GroupChangesStampAndMarkDirty)
{
    auto& s = store();
    auto group = makeGroup("G", 1, {makeSnippet("x")});
    s.add(group);
    ASSERT_TRUE(s.flush());
    EXPECT_FALSE(s.hasPendingChanges());

    // rename stamps the group's modifiedAt with the clock's current time and marks the store
    // dirty.
    clock.advance(60s);
    s.rename(group.id, "Renamed");
    EXPECT_EQ(s.group(group.id)->name, "Renamed");
    EXPECT_EQ(s.group(group.id)->modifiedAt, clock.now());
    EXPECT_TRUE(s.hasPendingChanges());

    // Sync puts groups in place exactly as received.
    auto remote = makeGroup("Remote", 9);
    s.replaceFromSync(remote);
    EXPECT_EQ(s.groups().back(), remote);
    remote.name = "Remote 2";
    s.replaceFromSync(remote);
    EXPECT_EQ(s.groups().size(), 2u);
    EXPECT_EQ(s.groups().back(), remote);

    // Renaming or updating an unknown id changes nothing and adds no group.
    s.rename(Uuid::random(), "nobody");
    s.update(makeGroup("unknown"));
    EXPECT_EQ(s.groups().size(), 2u);
}

TEST_F(SnippetStoreRecordsTest, SnippetUpdateVersionsOnlyTextChanges)
{
    auto& s = store();
    auto original = makeSnippet("sig", "Best");
    original.rare().tags = {"mail"};
    const auto group = makeGroup("G", 1, {original});
    s.add(group);
    ASSERT_TRUE(s.flush());

    // Tags only: no version, the snippet keeps the date it was given.
    clock.advance(10s);
    auto tagged = original;
    tagged.rare().tags.push_back("work");
    s.update(tagged, clock.now());
    EXPECT_EQ(*s.snippet(original.id), tagged);
    EXPECT_EQ(s.snippet(original.id)->modifiedAt, original.modifiedAt);
    EXPECT_EQ(s.group(group.id)->modifiedAt, clock.now());
    EXPECT_TRUE(s.versions().versionsFor(original.id).empty());

    // A canonically equal text is no change either.
    auto composed = tagged;
    composed.content = "Best";
    s.update(composed, clock.now());
    EXPECT_TRUE(s.versions().versionsFor(original.id).empty());

    // Content: the previous state goes to the history and the date moves.
    clock.advance(10s);
    auto edited = tagged;
    edited.content = "Best wishes";
    s.update(edited, clock.now());
    EXPECT_EQ(s.snippet(original.id)->modifiedAt, clock.now());
    const auto versions = s.versions().versionsFor(original.id);
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(s.versions().load(versions[0])->content, "Best");

    // An unknown snippet is never added this way.
    ASSERT_TRUE(s.flush());
    s.update(makeSnippet("ghost"), clock.now());
    EXPECT_FALSE(s.hasPendingChanges());
    EXPECT_EQ(s.snippetCount(), 1u);
}

TEST_F(SnippetStoreRecordsTest, AFailedVersionRecordIsReportedButTheEditStays)
{
    auto& s = store();
    const auto snippet = makeSnippet("a", "old");
    s.add(makeGroup("G", 1, {snippet}));
    // With a file where the versions folder belongs, recording the old text fails. update still
    // applies the edit and keeps the failure as lastSaveError with folderFailed.
    writeFile(layout().versionsDirectory(), "a file where the versions folder belongs");
    auto edited = snippet;
    edited.content = "new";
    s.update(edited, clock.now());
    EXPECT_EQ(s.snippet(snippet.id)->content, "new");
    ASSERT_TRUE(s.lastSaveError());
    EXPECT_EQ(s.lastSaveError()->code(), StoreError::Code::folderFailed);
    // A removal ignores the failure.
    s.removeSnippet(snippet.id);
    EXPECT_EQ(s.snippetCount(), 0u);
}

// Removal records the current text even right after an edit recorded one. The history, newest
// first, then holds "second" and then "first".
TEST_F(SnippetStoreRecordsTest, RemovingASnippetAlwaysKeepsItsLastText)
{
    auto& s = store();
    const auto snippet = makeSnippet("a", "first");
    const auto group = makeGroup("G", 1, {snippet, makeSnippet("b")});
    s.add(group);
    auto edited = snippet;
    edited.content = "second";
    s.update(edited, clock.now()); // records "first"
    clock.advance(5s); // well inside the coalescing window
    s.removeSnippet(snippet.id);
    EXPECT_FALSE(s.snippet(snippet.id));
    // Removing a snippet also stamps its group with the current time.
    EXPECT_EQ(s.group(group.id)->modifiedAt, clock.now());
    const auto versions = s.versions().versionsFor(snippet.id);
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(s.versions().load(versions[0])->content, "second");
    EXPECT_EQ(s.versions().load(versions[1])->content, "first");
}

TEST_F(SnippetStoreRecordsTest, MovingASnippetAppendsItToTheTarget)
{
    auto& s = store();
    const auto a = makeSnippet("a");
    const auto b = makeSnippet("b");
    const auto from = makeGroup("From", 1, {a, b});
    const auto to = makeGroup("To", 2, {makeSnippet("c")});
    s.add(from);
    s.add(to);
    ASSERT_TRUE(s.flush());
    saved.clear();

    // Moving appends the snippet at the end of the target group and records one version of it.
    s.moveSnippet(a.id, to.id);
    EXPECT_EQ(s.group(from.id)->snippets.size(), 1u);
    ASSERT_EQ(s.group(to.id)->snippets.size(), 2u);
    EXPECT_EQ(s.group(to.id)->snippets.back().id, a.id);
    EXPECT_EQ(s.versions().versionsFor(a.id).size(), 1u);

    // Within its own group it goes to the end.
    s.moveSnippet(b.id, from.id);
    s.moveSnippet(s.group(to.id)->snippets[0].id, to.id);
    EXPECT_EQ(s.group(to.id)->snippets.back().abbreviation, "c");

    // An unknown target group or an unknown snippet leaves every group unchanged.
    const auto before = s.groups();
    s.moveSnippet(a.id, Uuid::random());
    s.moveSnippet(Uuid::random(), to.id);
    EXPECT_EQ(s.groups(), before);
    // All the moves debounce into one save of the two touched groups.
    scheduler.advance(1s);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], (SnippetStore::GroupIDs{from.id, to.id}));
}

// recordExpansion raises the count and sets lastExpandedAt to the given time, but leaves
// modifiedAt and the history alone.
TEST_F(SnippetStoreRecordsTest, ExpansionsCountWithoutTouchingModifiedAt)
{
    auto& s = store();
    const auto snippet = makeSnippet("a");
    s.add(makeGroup("G", 1, {snippet}));
    s.recordExpansion(snippet.id, kStart + 1s);
    s.recordExpansion(snippet.id, kStart + 2s);
    EXPECT_EQ(s.snippet(snippet.id)->expansionCount(), 2);
    EXPECT_EQ(s.snippet(snippet.id)->lastExpandedAt(), kStart + 2s);
    EXPECT_EQ(s.snippet(snippet.id)->modifiedAt, snippet.modifiedAt);
    EXPECT_TRUE(s.versions().versionsFor(snippet.id).empty());
}

// Readers (the matcher) skip their work when the edit generation stands:
// every change but a recorded expansion must move it, and a load too.
TEST_F(SnippetStoreRecordsTest, EveryEditButARecordedExpansionMovesTheEditGeneration)
{
    auto& s = store();
    const auto snippet = makeSnippet("a");
    const auto group = makeGroup("G", 1, {snippet});
    const auto other = makeGroup("H", 2);
    s.add(group);
    s.add(other);
    // The edits run in turn on the same store, so their order matters: the snippet is edited,
    // moved to H, and removed, and H is removed last.
    const std::vector<std::pair<std::string, std::function<void()>>> edits{
        {"snippet edited",
         [&] {
             auto changed = *s.snippet(snippet.id);
             changed.abbreviation = "b";
             s.update(changed, clock.now());
         }},
        {"snippet added", [&] { s.add(makeSnippet("c"), group.id); }},
        {"snippet moved", [&] { s.moveSnippet(snippet.id, other.id); }},
        {"group renamed", [&] { s.rename(group.id, "G2"); }},
        {"group replaced from sync", [&] { s.replaceFromSync(*s.group(group.id)); }},
        {"settings changed", [&] { s.editSettings([](Settings& settings) { settings.globalPrefix = "//"; }); }},
        {"snippet removed", [&] { s.removeSnippet(snippet.id); }},
        {"group removed", [&] { s.removeGroup(other.id); }},
    };
    for (const auto& [name, edit] : edits) {
        const auto before = s.editGeneration();
        edit();
        // Only inequality is checked, so the generation may change by any amount per edit.
        EXPECT_NE(s.editGeneration(), before) << name;
    }
    ASSERT_TRUE(s.flush());
    auto& reopened = reopen();
    // The reopened store's generation is read before load so that load itself can be shown to move
    // it.
    const auto unloaded = reopened.editGeneration();
    ASSERT_TRUE(reopened.load());
    EXPECT_NE(reopened.editGeneration(), unloaded) << "library loaded";
    // The first snippet of the first reloaded group; any existing snippet serves here.
    const auto kept = reopened.groups().front().snippets.front().id;
    const auto before = reopened.editGeneration();
    int heard = 0;
    const auto subscription = reopened.changed.subscribe([&](StoreChange) { ++heard; });
    reopened.recordExpansion(kept, kStart + 1s);
    EXPECT_EQ(reopened.editGeneration(), before);
    EXPECT_EQ(heard, 1) << "listeners still hear of the new count";
}

TEST_F(SnippetStoreRecordsTest, EqualSettingsScheduleNothing)
{
    auto& s = store();
    // Setting equal settings schedules nothing. The first setSort stores the current value as a
    // new entry, which counts as a change.
    s.setSettings(s.settings());
    s.setSort(s.settings().sortFor(SortColumn::groups), SortColumn::groups); // a new entry: a change
    ASSERT_TRUE(s.flush());
    EXPECT_FALSE(s.hasPendingChanges());

    // Repeating both calls now changes nothing: no pending change and no scheduled save.
    s.setSort(s.settings().sortFor(SortColumn::groups), SortColumn::groups);
    s.setSettings(s.settings());
    EXPECT_FALSE(s.hasPendingChanges());
    EXPECT_EQ(scheduler.pendingCount(), 0u);

    // A different sort for the snippets column marks the store pending, and sortFor returns it.
    s.setSort({SortKey::used, false}, SortColumn::snippets);
    EXPECT_TRUE(s.hasPendingChanges());
    EXPECT_EQ(s.settings().sortFor(SortColumn::snippets), (SortSpec{SortKey::used, false}));
}

TEST_F(SnippetStoreRecordsTest, LookupsAndCounts)
{
    auto& s = store();
    const auto a = makeSnippet("a");
    const auto b = makeSnippet("b");
    const auto c = makeSnippet("c");
    const auto g1 = makeGroup("G1", 1, {a, b});
    const auto g2 = makeGroup("G2", 2, {c});
    s.add(g1);
    s.add(g2);
    EXPECT_EQ(s.snippetCount(), 3u);
    // groupContaining returns the group holding the snippet, or an empty result for an unknown id.
    EXPECT_EQ(s.groupContaining(c.id)->id, g2.id);
    EXPECT_FALSE(s.groupContaining(Uuid::random()));
    // allSnippets lists snippets group by group in store order, each in its position.
    std::vector<std::string> abbreviations;
    for (const auto& snippet : s.allSnippets()) {
        abbreviations.push_back(snippet.abbreviation);
    }
    EXPECT_EQ(abbreviations, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(s.isPendingRemoval(g1.id));
    // A removed group leaves lookups and counts at once, while it stays queued for removal until a
    // flush.
    s.removeGroup(g1.id);
    EXPECT_TRUE(s.isPendingRemoval(g1.id));
    EXPECT_FALSE(s.group(g1.id));
    EXPECT_EQ(s.snippetCount(), 1u);
}
