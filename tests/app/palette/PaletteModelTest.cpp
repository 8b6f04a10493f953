// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "LibraryFixture.h"
#include "app/palette/PaletteModel.h"

using namespace typlark;
using namespace typlark::app;
using test::LibraryFixture;

namespace {

// Tests PaletteModel through a fixture that records every hook call as a string in `calls`, so a
// test can compare the exact order of focus, insert, copy, edit, tell and done. The fixture builds
// one group "Work" of `count` snippets with trigger itemN, label "Item N" and body "{date} body".
// It wires hooks whose outcomes are set by focusReturns, lands and target, which a test may change
// before acting. It then calls reset so results already list the whole group. Tests move the
// selection, set queries, pick or submit, then advance the fake scheduler to release the delayed
// focus and insert.
struct ModelFixture : LibraryFixture {
    std::vector<std::string> calls;
    bool focusReturns = true;
    bool lands = true;
    std::string target = "Text Editor";
    std::unique_ptr<PaletteModel> model;

    // count sets how many snippets the group holds; zero to count-1 give triggers item0, item1,
    // and so on.
    explicit ModelFixture(int count = 5)
    {
        std::vector<core::Snippet> snippets;
        for (int i = 0; i < count; ++i)
            snippets.push_back(snippet("item" + std::to_string(i), "Item " + std::to_string(i), "{date} body"));
        addGroup("Work", snippets);
        PaletteModel::Hooks hooks;
        // done is called at once with focusReturns, so a test that clears it takes the model down
        // its path for a window that is gone.
        hooks.returnFocus = [this](std::function<void(bool)> done) {
            calls.push_back("focus");
            done(focusReturns);
        };
        // done is called at once with lands; when it is false the model records "palette insert
        // did not land" in the fixture's messages.
        hooks.insert = [this](const core::Snippet& s, std::function<void(bool)> done) {
            calls.push_back("insert " + s.label);
            done(lands);
        };
        hooks.copyText = [this](const std::string& text) { calls.push_back("copy " + text); };
        hooks.showEditor = [this](const core::Uuid&) { calls.push_back("edit"); };
        hooks.tell = [this](const std::string& sentence) { calls.push_back("tell " + sentence); };
        hooks.targetAppName = [this] { return target; };
        // The hooks are passed in at construction, so each one must be filled in before this line.
        model = std::make_unique<PaletteModel>(store, recorder, scheduler, clock, hooks);
        model->onDone = [this] { calls.push_back("done"); };
        // Without this reset the results are not filled; the tests expect all five snippets
        // straight after construction.
        model->reset();
    }
};

} // namespace

// Worked through with five results: -1 from 0 stays 0, +10 gives 4 and a further +1 stays 4.
// "item" still matches all five, so 4 survives. "item1" leaves one row, so the selection falls to
// 0. reset raises generation by exactly one and brings back the empty query with the full list.
TEST(PaletteModel, SelectionClampsAndSurvivesNarrowingOnlyWhileInRange)
{
    ModelFixture f;
    ASSERT_EQ(f.model->results().size(), 5u);
    f.model->moveSelection(-1);
    EXPECT_EQ(f.model->selected(), 0u);
    f.model->moveSelection(10);
    EXPECT_EQ(f.model->selected(), 4u);
    f.model->moveSelection(1);
    EXPECT_EQ(f.model->selected(), 4u);

    f.model->setQuery("item"); // still five
    EXPECT_EQ(f.model->selected(), 4u);
    f.model->setQuery("item1");
    EXPECT_EQ(f.model->selected(), 0u);

    const int generation = f.model->generation();
    f.model->reset();
    EXPECT_EQ(f.model->generation(), generation + 1);
    EXPECT_EQ(f.model->query(), "");
    EXPECT_EQ(f.model->results().size(), 5u);
}

// With three results the valid picks are 0 to 2, so 3 and 99 are ignored. Once the query matches
// nothing, submit, copy and edit have no row to act on. Advancing the scheduler would release any
// delayed insert, yet `calls` stays empty, not even "done".
TEST(PaletteModel, PickOutOfRangeAndActionsWithoutResultsDoNothing)
{
    ModelFixture f(3);
    f.model->pick(3);
    f.model->pick(99);
    f.model->setQuery("nothing like it");
    f.model->submit();
    f.model->copySelected();
    f.model->editSelected();
    f.scheduler.advance(std::chrono::milliseconds(100));
    EXPECT_TRUE(f.calls.empty());
}

// pick reports done at once, but focus and insert wait 60 ms: at 59 ms only "done" is there, at 60
// both follow. After reset the selection is back at row 0, so submit inserts Item 0. With lands
// false, the failure is recorded as a message.
TEST(PaletteModel, SubmitHidesThenInsertsIntoTheWindowItCameFrom)
{
    ModelFixture f;
    f.model->pick(2);
    EXPECT_EQ(f.calls, (std::vector<std::string>{"done"}));
    f.scheduler.advance(std::chrono::milliseconds(59));
    EXPECT_EQ(f.calls.size(), 1u);
    f.scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(f.calls, (std::vector<std::string>{"done", "focus", "insert Item 2"}));
    EXPECT_TRUE(f.messages().empty());

    f.lands = false;
    f.model->reset();
    f.model->submit();
    f.scheduler.advance(std::chrono::milliseconds(60));
    EXPECT_EQ(f.messages(), (std::vector<std::string>{"palette insert did not land"}));
}

// With focus not returned, insert is never called: the sequence is done, focus, then a copy of the
// raw body with its {date} left as written, then a sentence naming the label.
TEST(PaletteModel, AGoneWindowGetsNothingTypedAndTheSnippetIsCopied)
{
    ModelFixture f;
    f.focusReturns = false;
    f.model->submit();
    f.scheduler.advance(std::chrono::milliseconds(60));
    ASSERT_EQ(f.calls.size(), 4u);
    EXPECT_EQ(f.calls[2], "copy {date} body");
    EXPECT_EQ(f.calls[3],
              "tell The window you searched from is gone, so \u201CItem 0\u201D was copied to the "
              "clipboard instead.");
}

// moveSelection(1) selects Item 1. Copying sends the raw body, then done, and sets the status
// line. The target hook is read on each call, so clearing it makes the name fall back to "the
// front app".
TEST(PaletteModel, CopyEditAndTheFooterName)
{
    ModelFixture f;
    f.model->moveSelection(1);
    f.model->copySelected();
    EXPECT_EQ(f.calls, (std::vector<std::string>{"copy {date} body", "done"}));
    EXPECT_EQ(f.model->status(), "Copied Item 1");
    f.model->editSelected();
    EXPECT_EQ(f.calls.back(), "edit");

    EXPECT_EQ(f.model->frontmostAppName(), "Text Editor");
    f.target.clear();
    EXPECT_EQ(f.model->frontmostAppName(), "the front app");
}

// Two snippets give item0 and item1, and none of them holds "fresh".
TEST(PaletteModel, SearchesFollowChangesOfTheLibraryAndItsPrefix)
{
    ModelFixture f(2);
    f.model->setQuery("fresh");
    EXPECT_TRUE(f.model->results().empty());

    // A new group, then a removal: the groups the index pointed into moved.
    f.addGroup("More", {LibraryFixture::snippet("fresh", "Fresh")});
    // The query is set again after the library changes, so this result shows the model searching
    // the store as it is now.
    f.model->setQuery("fresh");
    ASSERT_EQ(f.model->results().size(), 1u);
    EXPECT_EQ(f.model->results()[0].trigger, ";fresh"); // the library's default prefix
    // The front group is "Work" from the constructor, so both item snippets go with it.
    f.store.removeGroup(f.store.groups().front().id);
    f.model->setQuery("item");
    EXPECT_TRUE(f.model->results().empty());

    // The trigger a row shows and matches carries the library's prefix.
    f.store.editSettings([](core::Settings& s) { s.globalPrefix = "#"; });
    // The query carries the new prefix, and the row's trigger follows it.
    f.model->setQuery("#fre");
    ASSERT_EQ(f.model->results().size(), 1u);
    EXPECT_EQ(f.model->results()[0].trigger, "#fresh");
}
