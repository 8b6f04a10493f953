// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "StoreFixture.h"
#include "core/SampleLibrary.h"

using namespace typlark::core;
using namespace typlark::test;

// Every test here starts from a loaded store. The assertion in SetUp stops a test before any edit
// if loading fails.
class SnippetStoreEditingTest : public StoreTest {
protected:
    void SetUp() override { ASSERT_TRUE(store().load()); }

    // Collects group names in the order orderedGroups returns them, so a whole sort can be checked
    // with one vector comparison.
    std::vector<std::string> orderedNames()
    {
        std::vector<std::string> out;
        for (const auto& g : store().orderedGroups()) {
            out.push_back(g.name);
        }
        return out;
    }
};

TEST_F(SnippetStoreEditingTest, PrefixMigration)
{
    auto& s = store();
    // A regex abbreviation that begins with the prefix; the expectations below show migration
    // leaves its text and sets its mode to none.
    auto regex = makeSnippet(";\\d+");
    regex.isRegex = true;
    auto plainGroup = makeGroup("Plain", 1, {makeSnippet(";sig"), makeSnippet("addr"), regex, makeSnippet(";")});
    plainGroup.prefixMode = PrefixMode::custom;
    auto ownPrefix = makeGroup("Own", 2, {makeSnippet(";keep")});
    ownPrefix.prefix = "x";
    ownPrefix.prefixMode = PrefixMode::global;
    auto empty = makeGroup("Empty", 3);
    empty.prefixMode = PrefixMode::none;
    s.add(plainGroup);
    s.add(ownPrefix);
    s.add(empty);
    // Kept so that the check further down can show the migration does not touch the group's
    // modification date.
    const auto datesBefore = s.group(plainGroup.id)->modifiedAt;

    // The call returns 2 here. In Plain, ";sig" becomes "sig" and ";" becomes "", both in global
    // mode. "addr" and the regex keep their text and get mode none.
    EXPECT_EQ(s.migrateToGlobalPrefix(), 2);
    const auto plain = *s.group(plainGroup.id);
    EXPECT_EQ(plain.prefixMode, PrefixMode::global);
    struct Expect {
        std::string abbreviation;
        PrefixMode mode;
    };
    const std::vector<Expect> expected = {
        {"sig", PrefixMode::global}, {"addr", PrefixMode::none}, {";\\d+", PrefixMode::none}, {"", PrefixMode::global}};
    ASSERT_EQ(plain.snippets.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(plain.snippets[i].abbreviation, expected[i].abbreviation);
        EXPECT_EQ(plain.snippets[i].prefixMode, expected[i].mode);
    }
    EXPECT_EQ(plain.modifiedAt, datesBefore);
    // The rewrite records no version history for the rewritten snippet.
    EXPECT_TRUE(s.versions().versionsFor(plain.snippets[0].id).empty());
    // The group with its own prefix "x" ends up in custom mode with its snippets unchanged.
    const auto own = *s.group(ownPrefix.id);
    EXPECT_EQ(own.prefixMode, PrefixMode::custom);
    EXPECT_EQ(own.snippets, ownPrefix.snippets);
    EXPECT_EQ(s.group(empty.id)->prefixMode, PrefixMode::none);
    EXPECT_TRUE(s.settings().libraryPrefixMigrated);

    // Once per library.
    const auto after = s.groups();
    // The settings flag set by the first run makes a second run return 0 and leave every group
    // equal to the earlier copy.
    EXPECT_EQ(s.migrateToGlobalPrefix(), 0);
    EXPECT_EQ(s.groups(), after);
}

TEST_F(SnippetStoreEditingTest, PrefixMigrationWithoutAGlobalPrefixOnlySetsTheFlag)
{
    auto& s = store();
    // With an empty global prefix there is nothing to strip, so the migration returns 0 and the
    // group stays equal, yet the flag is still set.
    s.editSettings([](Settings& settings) { settings.globalPrefix = ""; });
    const auto group = makeGroup("G", 1, {makeSnippet(";sig")});
    s.add(group);
    EXPECT_EQ(s.migrateToGlobalPrefix(), 0);
    EXPECT_EQ(*s.group(group.id), group);
    EXPECT_TRUE(s.settings().libraryPrefixMigrated);
}

TEST_F(SnippetStoreEditingTest, OrderedGroupsAndNewGroupOrders)
{
    auto& s = store();
    // On an empty library the first new group gets order 1. It is removed again so the next groups
    // start from a clean slate.
    EXPECT_EQ(s.newGroup("first").order, 1);
    s.removeGroup(s.groups()[0].id);
    s.add(makeGroup("b", 2));
    s.add(makeGroup("B2", 1));
    s.add(makeGroup("a", 1));
    // Groups sort by order first. The two groups at order 1 come out "a" before "B2", the reverse
    // of what a plain byte comparison would give.
    EXPECT_EQ(orderedNames(), (std::vector<std::string>{"a", "B2", "b"}));
    s.editSettings([](Settings& settings) {
        settings.defaultTiming = ExpansionTiming::immediately;
        settings.defaultCaseMode = CaseMode::adapt;
    });
    const auto made = s.newGroup("New");
    // The new order is the highest existing one plus one: orders 2, 1 and 1 give 3. Timing and
    // case mode come from the settings defaults.
    EXPECT_EQ(made.order, 3);
    EXPECT_EQ(made.timing, ExpansionTiming::immediately);
    EXPECT_EQ(made.caseMode, CaseMode::adapt);
    EXPECT_EQ(made.createdAt, clock.now());
    EXPECT_EQ(*s.group(made.id), made);
}

TEST_F(SnippetStoreEditingTest, AllTagsKeepTheFirstSpellingInFileBrowserOrder)
{
    auto& s = store();
    auto a = makeSnippet("a");
    a.rare().tags = {"Work", "Item 10"};
    auto b = makeSnippet("b");
    b.rare().tags = {"work", "home", "Item 2"};
    s.add(makeGroup("G", 1, {a, b}));
    // Tags are merged without regard to case, and the first spelling seen wins ("Work" over
    // "work"). Numbers sort by value, so "Item 2" comes before "Item 10".
    EXPECT_EQ(s.allTags(), (std::vector<std::string>{"home", "Item 2", "Item 10", "Work"}));
}

TEST_F(SnippetStoreEditingTest, NewAndDuplicatedSnippets)
{
    auto& s = store();
    const auto group = s.newGroup("G");
    // Asking for a snippet in an unknown group gives an empty result rather than creating a group.
    EXPECT_FALSE(s.newSnippet(Uuid::random(), "x"));
    const auto made = *s.newSnippet(group.id, "Fresh");
    EXPECT_EQ(made.label, "Fresh");
    EXPECT_EQ(made.createdAt, clock.now());

    auto source = makeSnippet("sig", "Best", "Sig");
    source.rare().expansionCount = 9;
    source.rare().lastExpandedAt = kStart;
    source.rare().tags = {"mail"};
    source.rare().extra["color"] = "red";
    s.add(source, group.id);
    // The clock moves so the copy's creation time can be told apart from the source's.
    clock.advance(1s);
    const auto copy = *s.duplicate(source.id);
    EXPECT_NE(copy.id, source.id);
    // The copy gets the label plus " copy" and an empty abbreviation, so two snippets never share
    // a trigger. It keeps content, tags and extra fields but starts with no expansion history.
    EXPECT_EQ(copy.label, "Sig copy");
    EXPECT_EQ(copy.abbreviation, "");
    EXPECT_EQ(copy.content, "Best");
    EXPECT_EQ(copy.tags(), source.tags());
    EXPECT_EQ(copy.extra(), source.extra());
    EXPECT_EQ(copy.expansionCount(), 0);
    EXPECT_FALSE(copy.lastExpandedAt());
    EXPECT_EQ(copy.createdAt, clock.now());
    EXPECT_EQ(s.group(group.id)->snippets.back(), copy);

    auto unlabelled = makeSnippet("u");
    s.add(unlabelled, group.id);
    // A source without a label gives a copy labelled "Copy".
    EXPECT_EQ(s.duplicate(unlabelled.id)->label, "Copy");
    EXPECT_FALSE(s.duplicate(Uuid::random()));
}

TEST_F(SnippetStoreEditingTest, BulkMoveAndRemove)
{
    auto& s = store();
    const auto a = makeSnippet("a");
    const auto b = makeSnippet("b");
    const auto from = makeGroup("From", 1, {a, b});
    s.add(from);
    const auto to = s.newGroup("To");

    const auto before = s.groups();
    // Moving to an unknown group leaves the whole library as it was.
    s.moveSnippets({a.id, b.id}, Uuid::random());
    EXPECT_EQ(s.groups(), before);

    // Unknown ids are skipped, and the moved snippets land in the order the ids were given: b
    // before a.
    s.moveSnippets({b.id, Uuid::random(), a.id}, to.id);
    const auto moved = s.group(to.id)->snippets;
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0].id, b.id);
    EXPECT_EQ(moved[1].id, a.id);

    s.removeSnippets({a.id, b.id});
    EXPECT_EQ(s.snippetCount(), 0u);
}

TEST_F(SnippetStoreEditingTest, AddingAndRemovingTags)
{
    auto& s = store();
    auto plain = makeSnippet("a");
    auto tagged = makeSnippet("b");
    tagged.rare().tags = {"work"};
    auto other = makeSnippet("c");
    other.rare().tags = {"Work", "home", "WORK"};
    const auto group = makeGroup("G", 1, {plain, tagged, other});
    s.add(group);

    clock.advance(1s);
    // The tag is trimmed to "Work". Unknown ids are ignored. The snippet that already has "work"
    // is left untouched, so even its modification date stays the same after the clock moved.
    s.addTag(" \tWork\t ", {plain.id, tagged.id, Uuid::random()});
    EXPECT_EQ(s.snippet(plain.id)->tags(), (std::vector<std::string>{"Work"}));
    EXPECT_EQ(*s.snippet(tagged.id), tagged); // not rewritten
    // A tag that is blank after trimming adds nothing.
    s.addTag(" \t ", {plain.id});
    EXPECT_EQ(s.snippet(plain.id)->tags().size(), 1u);

    s.removeTag(" work", {other.id}); // not trimmed: matches nothing
    EXPECT_EQ(*s.snippet(other.id), other);
    // Removal ignores case, so "Work" and "WORK" both go from one snippet, and plain loses its
    // "Work".
    s.removeTag("work", {other.id, plain.id});
    EXPECT_EQ(s.snippet(other.id)->tags(), (std::vector<std::string>{"home"}));
    EXPECT_TRUE(s.snippet(plain.id)->tags().empty());
}

TEST_F(SnippetStoreEditingTest, ReorderingGroups)
{
    auto& s = store();
    const auto a = makeGroup("a", 1);
    const auto b = makeGroup("b", 2);
    const auto c = makeGroup("c", 7);
    s.add(a);
    s.add(b);
    s.add(c);
    ASSERT_TRUE(s.flush());
    // The earlier flush's writes are cleared so that saved holds only what the reorder writes.
    saved.clear();
    // Each id takes its position in the list as its order: b is 1 and a is 3, because the unknown
    // id still uses slot 2. Group c is not listed and keeps order 7.
    s.reorderGroups({b.id, Uuid::random(), a.id});
    EXPECT_EQ(s.group(b.id)->order, 1);
    EXPECT_EQ(s.group(a.id)->order, 3);
    EXPECT_EQ(s.group(c.id)->order, 7);
    EXPECT_EQ(s.group(a.id)->modifiedAt, clock.now());
    ASSERT_TRUE(s.flush());
    // Only the groups the reorder changed are written, and c is not among them.
    EXPECT_EQ(saved[0], (SnippetStore::GroupIDs{a.id, b.id}));
}

TEST_F(SnippetStoreEditingTest, PacksInstallOnceAndCopyOut)
{
    auto& s = store();
    s.add(makeGroup("Mine", 4));
    const auto& pack = BuiltInPacks::dates();
    // The pack is placed after the highest order (4 → 5) and marked read-only with its pack id.
    const auto installed = s.install(pack);
    EXPECT_EQ(installed.order, 5);
    EXPECT_TRUE(installed.readOnly);
    EXPECT_EQ(installed.packID, "dates");
    // Installing again returns the installed group and adds no second copy.
    EXPECT_EQ(s.install(pack), installed);
    EXPECT_EQ(s.groups().size(), 2u);
    EXPECT_EQ(s.installedPack("dates"), installed);

    const auto target = s.groups()[0].id;
    // Nothing is copied for a pack this library hasn't installed, or into an unknown target group.
    EXPECT_EQ(s.copyOut("markdown", target), 0);
    EXPECT_EQ(s.copyOut("dates", Uuid::random()), 0);
    // Copying out the installed pack gives its 10 snippets fresh ids and the current time as
    // creation date.
    EXPECT_EQ(s.copyOut("dates", target), 10);
    const auto copies = s.group(target)->snippets;
    ASSERT_EQ(copies.size(), 10u);
    EXPECT_EQ(copies[0].abbreviation, "d");
    EXPECT_NE(copies[0].id, pack.snippets[0].id);
    EXPECT_EQ(copies[0].createdAt, clock.now());

    s.removePack("dates");
    EXPECT_FALSE(s.installedPack("dates"));
    // Removing the pack marks its group as pending removal instead of dropping it from the lookups
    // at once.
    EXPECT_TRUE(s.isPendingRemoval(installed.id));
}

TEST_F(SnippetStoreEditingTest, RetiredSamplesAreRefreshedOnlyWhenUntouched)
{
    auto& s = store();
    const SampleLibrary samples;
    const auto current = samples.groups(clock.now());
    const std::string retiredText = "Cheers,\nYour Name";
    auto old = makeSnippet("sig", retiredText, "Signature");
    auto edited = makeSnippet("sig", retiredText + ".", "Signature");
    auto elsewhere = makeSnippet("addr", "1 Main Street\nAnytown, ST 00000");
    const auto group = makeGroup("Email", 1, {old, edited});
    const auto other = makeGroup("Other", 2, {elsewhere});
    s.add(group);
    s.add(other);

    // With no retired hashes, nothing matches and nothing changes.
    EXPECT_EQ(s.refreshRetiredSamples(current, {}), 0);
    // Snippets whose content matches a retired text exactly, in any group, get the current sample
    // text. The edited one with an extra "." is left as it was.
    EXPECT_EQ(s.refreshRetiredSamples(current, SampleLibrary::retiredContentHashes()), 2);
    EXPECT_EQ(s.group(group.id)->snippets[0].content, "Best,\nYour Name");
    EXPECT_EQ(s.group(group.id)->snippets[0].label, "Signature");
    // The refresh keeps the label and the modification date, changing only the content.
    EXPECT_EQ(s.group(group.id)->snippets[0].modifiedAt, old.modifiedAt);
    EXPECT_EQ(s.group(group.id)->snippets[1], edited);
    EXPECT_EQ(s.group(other.id)->snippets[0].content, "1200 Harbor Street\nPortland, OR 97201");
    // The current texts are not retired, so a second run changes nothing.
    EXPECT_EQ(s.refreshRetiredSamples(current, SampleLibrary::retiredContentHashes()), 0);
}

TEST_F(SnippetStoreEditingTest, Sha256)
{
    // The digest of the empty input is the well-known SHA-256 value, written as lowercase hex.
    EXPECT_EQ(SnippetStore::sha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // Hashing works on UTF-8 bytes, so the store and the sample library agree for non-ASCII text.
    EXPECT_EQ(SnippetStore::sha256("é"), SampleLibrary::sha256("\xC3\xA9"));
}
