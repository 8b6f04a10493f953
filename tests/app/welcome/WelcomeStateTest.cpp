// SPDX-License-Identifier: GPL-3.0-or-later
// The welcome state: the steps shown and saved, the samples it offers, the
// samples step's delete and undo, and the autostart entry.
#include <gtest/gtest.h>

#include "WelcomeFixture.h"

namespace typlark::test {
namespace {

using app::WelcomePane;

// Copies each starter's trigger in list order, so a comparison also checks the order.
std::vector<std::string> triggers(const std::vector<app::SampleStarter>& list)
{
    std::vector<std::string> out;
    for (const auto& s : list) {
        out.push_back(s.trigger);
    }
    return out;
}

TEST_F(WelcomeTest, WithoutSamplesTheSamplesStepIsNotShown)
{
    // A user group that holds no sample text gives no starters, so the steps are the four listed,
    // without starters.
    addGroup("Mine", {snippet("hi", "hello")});
    auto& state = makeState();
    EXPECT_EQ(state.panes(),
              (std::vector<WelcomePane>{WelcomePane::welcome, WelcomePane::permissions, WelcomePane::tryIt,
                                        WelcomePane::done}));
    state.go(WelcomePane::tryIt);
    // Going to a step that is not in the list is ignored, and the pane stays on tryIt.
    state.go(WelcomePane::starters);
    EXPECT_EQ(state.pane(), WelcomePane::tryIt);
    // One step forward from tryIt (index 2 of 4) lands on done, because starters is absent.
    state.move(1);
    EXPECT_EQ(state.pane(), WelcomePane::done);
}

TEST_F(WelcomeTest, MoveClampsAtBothEndsAndEveryStepIsSaved)
{
    // With samples seeded there are five steps, so indices run from 0 (welcome) to 4 (done).
    seedSamples();
    auto& state = makeState();
    state.move(-1);
    EXPECT_EQ(state.pane(), WelcomePane::welcome);
    // 0 + 2 = 2 is tryIt, and that index is what welcomeStep stores.
    state.move(2);
    EXPECT_EQ(state.pane(), WelcomePane::tryIt);
    EXPECT_EQ(store.settings().welcomeStep, 2);
    // 2 + 9 = 11 clamps to the last index, 4, which is done.
    state.move(9);
    EXPECT_EQ(state.pane(), WelcomePane::done);
    EXPECT_EQ(store.settings().welcomeStep, 4);
    state.move(1);
    EXPECT_EQ(state.pane(), WelcomePane::done);
}

TEST_F(WelcomeTest, ARefreshOffAnEmptySamplesStepGoesBackToTheFirstStep)
{
    seedSamples();
    auto& state = makeState();
    // Starters is index 3 of the five steps, which the assertion confirms was saved.
    state.go(WelcomePane::starters);
    ASSERT_EQ(store.settings().welcomeStep, 3);
    std::vector<core::Uuid> all;
    for (const auto& s : store.allSnippets()) {
        all.push_back(s.id);
    }
    store.removeSnippets(all);
    // Once no snippet is left, the starters step is gone, so refresh moves to welcome and saves
    // index 0.
    state.refresh();
    EXPECT_EQ(state.pane(), WelcomePane::welcome);
    EXPECT_EQ(store.settings().welcomeStep, 0);
}

TEST_F(WelcomeTest, StartersAreTheUntouchedFeaturedSamplesFirstInGroupOrder)
{
    const auto sample = samples.groups(clock.now());
    std::string sigText;
    // Finds the library's own "sig" text; if several samples use "sig", the last one wins.
    for (const auto& g : sample) {
        for (const auto& s : g.snippets) {
            if (s.abbreviation == "sig") {
                sigText = s.content;
            }
        }
    }
    // First group: an edited sig. Second: edited first, untouched second
    // (neither counts). Third: untouched.
    addGroup("One", {snippet("sig", "edited")});
    addGroup("Two", {snippet("sig", "edited too"), snippet("sig", sigText)});
    const auto three = addGroup("Three", {snippet("sig", sigText), snippet("ph", "(503) 555-0182")});
    // Only group Three keeps an untouched "sig", so both starters come from it in snippet order,
    // and each trigger is the abbreviation behind the global prefix.
    auto& state = makeState();
    ASSERT_EQ(state.starters().size(), 2U);
    EXPECT_EQ(state.starters()[0].groupID, three);
    EXPECT_EQ(state.starters()[0].snippet.abbreviation, "sig");
    EXPECT_EQ(state.starters()[1].snippet.abbreviation, "ph");
    EXPECT_EQ(triggers(state.starters()), (std::vector<std::string>{";sig", ";ph"}));
}

TEST_F(WelcomeTest, TheRestListsASampleKeptInTwoGroupsTwice)
{
    std::string tyText;
    // Finds the library's own "ty" text for building untouched copies.
    for (const auto& g : samples.groups(clock.now())) {
        for (const auto& s : g.snippets) {
            if (s.abbreviation == "ty") {
                tyText = s.content;
            }
        }
    }
    ASSERT_FALSE(tyText.empty());
    addGroup("Email", {snippet("ty", tyText)});
    // Code holds an untouched "ty" and one with changed content, so rest counts two entries in
    // all: one from Email and one from Code.
    addGroup("Code", {snippet("ty", tyText), snippet("ty", "changed")});
    auto& state = makeState();
    EXPECT_EQ(state.rest().size(), 2U);
    // Group names are joined with " and " in group order.
    EXPECT_EQ(state.restGroups(), "Email and Code");
}

TEST_F(WelcomeTest, RestGroupsNamesEachGroupOnce)
{
    // Maps each sample abbreviation to its content; a later sample with the same abbreviation
    // overwrites an earlier one.
    std::map<std::string, std::string> texts;
    for (const auto& g : samples.groups(clock.now())) {
        for (const auto& s : g.snippets) {
            texts[s.abbreviation] = s.content;
        }
    }
    addGroup("Email", {snippet("ty", texts["ty"]), snippet("meet", texts["meet"])});
    addGroup("Code", {snippet("ty", texts["ty"])});
    auto& state = makeState();
    // Email gives two entries and Code one, for three in all, yet each group is named only once.
    ASSERT_EQ(state.rest().size(), 3U);
    EXPECT_EQ(state.restGroups(), "Email and Code");
}

TEST_F(WelcomeTest, DeleteAndUndoAStarterRestoresItAsDeletedAtItsPlace)
{
    seedSamples();
    auto& state = makeState();
    ASSERT_FALSE(state.starters().empty());
    const auto first = state.starters().front();
    const auto group = store.group(first.groupID);
    // The starter's position in its group, kept so the undo can be checked to restore the same
    // slot.
    const auto index = std::find_if(group->snippets.begin(), group->snippets.end(),
                                    [&](const core::Snippet& s) { return s.id == first.id(); })
        - group->snippets.begin();

    // Edited after the window opened ("Make It Mine"), then deleted here.
    auto edited = *store.snippet(first.id());
    edited.content = "Yours truly";
    // Edited after the state was built, so the undo must put back the store's latest version, not
    // the one seen when the window opened.
    store.update(edited, clock.now());

    state.deleteStarter(first.id());
    EXPECT_FALSE(store.snippet(first.id()));
    EXPECT_TRUE(state.starters().front().deleted);
    state.undoStarter(first.id());
    EXPECT_FALSE(state.starters().front().deleted);
    ASSERT_TRUE(store.snippet(first.id()));
    EXPECT_EQ(store.snippet(first.id())->content, "Yours truly");
    const auto after = store.group(first.groupID);
    EXPECT_EQ(after->snippets[static_cast<std::size_t>(index)].id, first.id());
    EXPECT_EQ(messages("store").back(), "welcome: put the starter snippet Signature back");
    // The delete is logged just before the put-back, so it is second to last among the "store"
    // messages.
    EXPECT_EQ(messages("store")[messages("store").size() - 2], "welcome: deleted the starter snippet Signature");
}

TEST_F(WelcomeTest, RecordsOnlyWhatHappened)
{
    seedSamples();
    auto& state = makeState();
    const auto first = state.starters().front();
    const auto before = messages("store").size();

    // Already gone: nothing recorded, nothing to put back.
    store.removeSnippet(first.id());
    state.deleteStarter(first.id());
    EXPECT_TRUE(state.starters().front().deleted);
    EXPECT_FALSE(state.starters().front().removal);
    EXPECT_EQ(messages("store").size(), before);
    state.undoStarter(first.id());
    EXPECT_FALSE(store.snippet(first.id()));
    EXPECT_EQ(messages("store").size(), before);

    // Its group gone by the undo: the first group the user may write to.
    const auto second = state.starters()[1];
    // Deleted first and its group removed afterwards, so the undo must find another group; the
    // holder check shows it lands in one that is not read-only.
    state.deleteStarter(second.id());
    store.removeGroup(second.groupID);
    state.undoStarter(second.id());
    const auto holder = store.groupContaining(second.id());
    ASSERT_TRUE(holder);
    EXPECT_FALSE(holder->readOnly);
    EXPECT_FALSE(state.starters()[1].deleted);
}

TEST_F(WelcomeTest, DeleteAllAndUndoPutsEverySampleBackInPlace)
{
    seedSamples();
    auto& state = makeState();
    // Ten is the seeded library's count of samples outside the starters, and that number shows up
    // in the log message.
    const auto rest = state.rest();
    ASSERT_EQ(rest.size(), 10U);
    // A copy of every group's snippets and their order, taken before the delete, for comparing
    // after the undo.
    const auto groupsBefore = store.groups();

    state.deleteRest();
    EXPECT_TRUE(state.restDeleted());
    EXPECT_EQ(messages("store").back(), "welcome: deleted the rest of the sample library (10 snippets)");
    for (const auto& entry : rest) {
        EXPECT_FALSE(store.snippet(entry.id()));
    }
    // A starter row keeps its own state.
    EXPECT_FALSE(state.starters().front().deleted);

    state.undoRest();
    EXPECT_FALSE(state.restDeleted());
    EXPECT_EQ(messages("store").back(), "welcome: put the rest of the sample library back");
    // Compares by id, index for index, so both the snippet set and the order within each group
    // must come back.
    for (const auto& group : groupsBefore) {
        const auto now = store.group(group.id);
        ASSERT_EQ(now->snippets.size(), group.snippets.size());
        for (std::size_t i = 0; i < group.snippets.size(); ++i) {
            EXPECT_EQ(now->snippets[i].id, group.snippets[i].id);
        }
    }
}

TEST_F(WelcomeTest, LoginSwitchSuccessAndFailure)
{
    auto& state = makeState();
    // A success updates the state and logs one "menu" entry tagged welcome.
    state.setLoginItem(true);
    EXPECT_TRUE(state.loginEnabled());
    EXPECT_FALSE(state.loginError());
    EXPECT_EQ(messages("menu"), (std::vector<std::string>{"launch at login on (welcome)"}));

    loginFailure = "The folder is read-only.";
    // The failure leaves the switch on, prefixes the reason with the sentence checked below, and
    // logs nothing.
    state.setLoginItem(false);
    EXPECT_TRUE(state.loginEnabled());
    EXPECT_EQ(state.loginError(), "Could not change the autostart entry: The folder is read-only.");
    EXPECT_EQ(messages("menu").size(), 1U);

    loginFailure.reset();
    // Once the failure is cleared, the switch turns off, the error is gone, and an "off" entry is
    // logged.
    state.setLoginItem(false);
    EXPECT_FALSE(state.loginEnabled());
    EXPECT_FALSE(state.loginError());
    EXPECT_EQ(messages("menu").back(), "launch at login off (welcome)");
}

TEST_F(WelcomeTest, EspansoImportShowsForItsFilesOrWhileItRuns)
{
    auto& state = makeState();
    // With no competitor name and no files found, no import is offered.
    state.refresh();
    EXPECT_FALSE(state.offersEspansoImport());
    // The competitor name is read on every query, so no refresh is needed; another name does not
    // count.
    competitor = "Espanso";
    EXPECT_TRUE(state.offersEspansoImport());
    competitor = "AutoKey";
    EXPECT_FALSE(state.offersEspansoImport());
    // Found files only count after a refresh runs the lookup again.
    espansoFiles = true;
    state.refresh();
    EXPECT_TRUE(state.offersEspansoImport());
}

TEST(WelcomePaneWords, RawValuesOutsideTheStepsGiveNone)
{
    // Raw values map to steps by index 0 to 4; values outside that range give none.
    EXPECT_EQ(app::welcomePaneFromRaw(2), WelcomePane::tryIt);
    EXPECT_FALSE(app::welcomePaneFromRaw(5));
    EXPECT_FALSE(app::welcomePaneFromRaw(-1));
    EXPECT_EQ(app::welcomePaneTitle(WelcomePane::starters), "Samples");
}

} // namespace
} // namespace typlark::test
