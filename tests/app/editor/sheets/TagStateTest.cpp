// SPDX-License-Identifier: GPL-3.0-or-later
#include "SheetFixture.h"

#include "app/editor/sheets/TagState.h"

namespace typlark::test {
namespace {

class TagStateTest : public SheetTest {
protected:
    // The tags go into the snippet's `rare()` part before the group is added, so the store starts
    // with them.
    core::Snippet tagged(std::string label, std::vector<std::string> tags)
    {
        auto s = makeSnippet(std::move(label));
        s.rare().tags = std::move(tags);
        return s;
    }
    // Tags are read back from the store rather than from the local copy, because TagState writes
    // its changes through the store.
    std::vector<std::string> tagsOf(const core::Snippet& s) const { return store.snippet(s.id)->tags(); }
};

TEST_F(TagStateTest, TitlesCountTheChosenSnippets)
{
    // The title counts the chosen ids, not the ones found in the store: three random ids that were
    // never added still give "Tags for 3 snippets".
    EXPECT_EQ(app::TagState(services(), {core::Uuid::random()}).title(), "Tags");
    EXPECT_EQ(app::TagState(services(), {core::Uuid::random(), core::Uuid::random(), core::Uuid::random()}).title(),
              "Tags for 3 snippets");
}

TEST_F(TagStateTest, OnAllIgnoresCaseAndSnippetsThatHaveGone)
{
    const auto a = tagged("A", {"Work", "Billing"});
    const auto b = tagged("B", {"work", "home"});
    const auto c = tagged("C", {"Billing"});
    addGroup("G", 1, {a, b, c});
    const auto gone = core::Uuid::random();

    // A has Work and B has work, and the unknown id is skipped, so one tag is on all of them,
    // shown in A's spelling "Work".
    const std::vector<std::string> onAB = app::TagState(services(), {a.id, gone, b.id}).onAll();
    EXPECT_EQ(onAB, (std::vector<std::string>{"Work"}));
    EXPECT_TRUE(app::TagState::isChecked("work", onAB));
    EXPECT_FALSE(app::TagState::isChecked("Billing", onAB));
    // C lacks any Work, so nothing is on all three; a choice of only gone ids also gives nothing.
    EXPECT_TRUE(app::TagState(services(), {a.id, b.id, c.id}).onAll().empty());
    EXPECT_TRUE(app::TagState(services(), {gone}).onAll().empty());
    // The library list covers every snippet, not only the chosen one, gives one spelling per tag
    // whatever its case, and sorts without regard to case: Billing, home, Work.
    EXPECT_EQ(app::TagState(services(), {a.id}).libraryTags(), (std::vector<std::string>{"Billing", "home", "Work"}));
}

TEST_F(TagStateTest, UncheckingRemovesEverySpellingAndCheckingAddsWhereMissing)
{
    const auto a = tagged("A", {"Work", "keep"});
    const auto b = tagged("B", {"work"});
    const auto c = tagged("C", {});
    addGroup("G", 1, {a, b, c});
    app::TagState ab(services(), {a.id, b.id});
    // Unchecking removes both "Work" from A and "work" from B, leaving A with only "keep".
    ab.setChecked("Work", false);
    EXPECT_EQ(tagsOf(a), (std::vector<std::string>{"keep"}));
    EXPECT_TRUE(tagsOf(b).empty());

    store.addTag("Work", {a.id});
    app::TagState ac(services(), {a.id, c.id});
    EXPECT_FALSE(app::TagState::isChecked("Work", ac.onAll()));
    // Checking adds "Work" to C only; A already has it and is not given a second copy.
    ac.setChecked("Work", true);
    EXPECT_EQ(tagsOf(a), (std::vector<std::string>{"keep", "Work"}));
    EXPECT_EQ(tagsOf(c), (std::vector<std::string>{"Work"}));
    EXPECT_TRUE(app::TagState::isChecked("Work", ac.onAll()));
}

TEST_F(TagStateTest, ANewTagIsTrimmedAndBlankOnesAreRefused)
{
    const auto a = tagged("A", {"billing"});
    const auto b = tagged("B", {});
    addGroup("G", 1, {a, b});
    app::TagState state(services(), {a.id, b.id});
    // Spaces, tabs and the no-break space U+00A0 are all trimmed, so an entry made of only these
    // counts as blank.
    EXPECT_EQ(app::TagState::trimmed("  Billing\t\u00A0"), "Billing");
    EXPECT_FALSE(app::TagState::canAdd(" \t\u00A0 "));
    EXPECT_FALSE(state.add("   "));
    // A already has "billing" in another case and keeps it unchanged; only B gets the trimmed
    // "Billing", and the add still reports success.
    EXPECT_TRUE(state.add("  Billing  "));
    EXPECT_EQ(tagsOf(a), (std::vector<std::string>{"billing"}));
    EXPECT_EQ(tagsOf(b), (std::vector<std::string>{"Billing"}));
}

TEST_F(TagStateTest, TheEditorsPendingEditSurvivesATagChange)
{
    const auto a = tagged("A", {});
    addGroup("G", 1, {a});
    model->select(a.id, false, false);
    // The label change lives only in the model's draft until something commits it.
    model->edit([](core::Snippet& s) { s.label = "Typed just before"; });
    app::TagState state(services(), {a.id});
    state.add("invoices");
    // The tag change commits the draft first, so the typed label reaches the store along with the
    // tag.
    EXPECT_EQ(store.snippet(a.id)->label, "Typed just before");
    EXPECT_EQ(tagsOf(a), (std::vector<std::string>{"invoices"}));
    ASSERT_TRUE(model->draft());
    EXPECT_EQ(model->draft()->label, "Typed just before");
    // The draft is refreshed from the store, so it holds both the typed label and the new tag.
    EXPECT_EQ(model->draft()->tags(), (std::vector<std::string>{"invoices"}));
}

} // namespace
} // namespace typlark::test
