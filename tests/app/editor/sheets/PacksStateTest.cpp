// SPDX-License-Identifier: GPL-3.0-or-later
#include "SheetFixture.h"

#include <QUndoStack>

#include "app/editor/sheets/PacksState.h"

namespace typlark::test {
namespace {

// Each test gets a PacksState over the fixture's services.
class PacksStateTest : public SheetTest {
protected:
    PacksStateTest()
        : state(services())
    {
    }
    // The built-in dates pack, which these tests install, copy and remove.
    const core::BuiltInPacks::Pack& dates() const { return core::BuiltInPacks::dates(); }
    app::PacksState state;
};

// A second add of an installed pack does not install it again. It still counts a rebuild, giving
// two in all. The pack's group goes after the highest order, 9 + 1 = 10, and is read-only. The
// installed dates card comes first of five.
TEST_F(PacksStateTest, AddingTwiceInstallsOnceAfterTheLastGroup)
{
    addGroup("Work", 4);
    addGroup("Home", 9);
    const int rebuilds = link.rebuilds;
    state.add(dates());
    state.add(dates());
    int installed = 0;
    for (const auto& group : store.groups()) {
        installed += group.packID == dates().id ? 1 : 0;
    }
    EXPECT_EQ(installed, 1);
    const auto group = store.installedPack(dates().id);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->order, 10);
    EXPECT_TRUE(group->readOnly);
    EXPECT_EQ(link.rebuilds, rebuilds + 2);
    const auto cards = state.cards();
    ASSERT_EQ(cards.size(), 5u);
    EXPECT_EQ(cards[0].pack->id, dates().id);
    EXPECT_TRUE(cards[0].installed());
    EXPECT_FALSE(cards[1].installed());
}

// Every card shows up to six triggers, flags more when a pack has over six, and prefixes the
// triggers with the global prefix. Clearing that prefix leaves the abbreviation bare.
TEST_F(PacksStateTest, CardsShowSixTriggersWithTheGlobalPrefix)
{
    store.editSettings([](core::Settings& s) { s.globalPrefix.assign(1, ';'); });
    for (const auto& card : state.cards()) {
        EXPECT_EQ(card.chips.size(), std::min<std::size_t>(6, card.pack->count())) << card.pack->id;
        EXPECT_EQ(card.more, card.pack->count() > 6);
        EXPECT_EQ(card.chips.front(), ";" + card.pack->snippets.front().abbreviation);
        EXPECT_EQ(card.countText, std::to_string(card.pack->count()) + " snippets");
        EXPECT_EQ(card.copyTitle, "Copy " + std::to_string(card.pack->count()));
    }
    store.editSettings([](core::Settings& s) { s.globalPrefix.clear(); });
    EXPECT_EQ(state.cards()[0].chips.front(), dates().snippets.front().abbreviation);
}

TEST_F(PacksStateTest, TheLowestOrderedOwnGroupIsPreselected)
{
    // The true argument makes this a pack group, which is never offered as a copy target.
    addGroup("Pack", 0 + 1, {}, true);
    const auto second = addGroup("Second", 3);
    const auto first = addGroup("First", 2);
    state.open();
    // Preselection goes by order, not by insertion: "First" (order 2) was added after "Second"
    // (order 3).
    EXPECT_EQ(state.copyTarget(), first);
    // A choice already made stays.
    state.setCopyTarget(second);
    state.open();
    EXPECT_EQ(state.copyTarget(), second);
    // The copy targets exclude the pack group and are listed by order, "First" leading.
    EXPECT_EQ(state.copyTargets().size(), 2u);
    EXPECT_EQ(state.copyTargets().front().second, "First");
}

// With only a pack group there is no target: none is preselected and the list is empty.
TEST_F(PacksStateTest, NoOwnGroupLeavesNothingToCopyInto)
{
    addGroup("Pack", 1, {}, true);
    state.open();
    EXPECT_FALSE(state.copyTarget());
    EXPECT_TRUE(state.copyTargets().empty());
}

// A successful copy returns no message. The copies get new ids, keep their abbreviations, and
// start with a use count of 0 (the installed original has 9). Their creation time is the clock's
// advanced now.
TEST_F(PacksStateTest, CopiesGetFreshIdsAndNoUse)
{
    const auto own = addGroup("Mine", 1);
    state.add(dates());
    auto pack = *store.installedPack(dates().id);
    pack.snippets.front().rare().expansionCount = 9;
    store.update(pack);
    state.open();
    clock.advance(std::chrono::hours(1));
    EXPECT_FALSE(state.copy(dates()));

    const auto mine = *store.group(own);
    ASSERT_EQ(mine.snippets.size(), dates().count());
    for (std::size_t i = 0; i < mine.snippets.size(); ++i) {
        EXPECT_NE(mine.snippets[i].id, pack.snippets[i].id);
        EXPECT_EQ(mine.snippets[i].abbreviation, pack.snippets[i].abbreviation);
        EXPECT_EQ(mine.snippets[i].expansionCount(), 0);
        EXPECT_EQ(mine.snippets[i].createdAt, clock.now());
    }
    EXPECT_EQ(messages().back(),
              "copied " + std::to_string(dates().count()) + " snippets out of the " + dates().name + " pack");
    // Copying leaves the pack itself installed.
    EXPECT_TRUE(store.installedPack(dates().id));
}

// The failure comes back as a returned message, with nothing added to the message log. The
// vanished target is dropped.
TEST_F(PacksStateTest, ACopyIntoAGroupThatHasGoneCopiesNothingAndSaysSo)
{
    const auto own = addGroup("Mine", 1);
    state.add(dates());
    state.open();
    store.removeGroup(own);
    const auto before = messages();
    const auto said = state.copy(dates());
    ASSERT_TRUE(said);
    EXPECT_EQ(*said, "That group is no longer in the library, so nothing was copied.");
    EXPECT_EQ(messages(), before);
    EXPECT_FALSE(state.copyTarget());
}

// Removal is pushed on the model's undo stack. Undoing it restores the same group id with its use
// count of 5.
TEST_F(PacksStateTest, RemoveCanBeUndoneWithTheUseCounts)
{
    addGroup("Mine", 1);
    state.add(dates());
    auto pack = *store.installedPack(dates().id);
    pack.snippets.front().rare().expansionCount = 5;
    store.update(pack);
    // Only shipped snippets are present so far, so nothing foreign is counted.
    EXPECT_EQ(state.foreignSnippets(dates()), 0u);

    state.remove(dates());
    EXPECT_FALSE(store.installedPack(dates().id));
    EXPECT_FALSE(state.cards()[0].installed());
    ASSERT_TRUE(model->undoStack().canUndo());
    model->undoStack().undo();
    const auto back = store.installedPack(dates().id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, pack.id);
    EXPECT_EQ(back->snippets.front().expansionCount(), 5);
}

// One snippet the pack does not ship counts as foreign.
TEST_F(PacksStateTest, SnippetsThePackDoesNotShipAreCounted)
{
    state.add(dates());
    auto pack = *store.installedPack(dates().id);
    pack.snippets.push_back(makeSnippet("Mine", "mine"));
    store.update(pack);
    EXPECT_EQ(state.foreignSnippets(dates()), 1u);
}

// The list stays at 380 with no editor height or a 600-high editor, and shrinks to 342 at 560.
TEST(PacksScroll, HeightFollowsTheEditorWindow)
{
    EXPECT_EQ(app::PacksState::scrollHeight(std::nullopt), 380);
    EXPECT_EQ(app::PacksState::scrollHeight(600), 380);
    EXPECT_EQ(app::PacksState::scrollHeight(560), 342);
}

} // namespace
} // namespace typlark::test
