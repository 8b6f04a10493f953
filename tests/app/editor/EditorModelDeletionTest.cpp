// SPDX-License-Identifier: GPL-3.0-or-later
// Duplicating, moving, deleting with confirmation, and undo and redo of
// deletions through the model's undo stack.
#include "EditorFixture.h"

#include <QUndoStack>

namespace typlark::test {
namespace {

using app::EditorModel;
using app::EditorSheet;

// Each test starts with the group Mine (order 1) holding s0 to s6, and Spare (order 2) holding
// only t0, with Mine shown. The second argument to makeSnippet is the abbreviation, so s3 gets
// "s3x". rows[i] is always the snippet labelled "si".
class EditorDeletion : public EditorTest {
protected:
    void SetUp() override
    {
        for (const char* label : {"s0", "s1", "s2", "s3", "s4", "s5", "s6"}) {
            rows.push_back(makeSnippet(label, std::string(label) + "x"));
        }
        group = addGroup("Mine", 1, rows);
        spare = addGroup("Spare", 2, {makeSnippet("t0")});
        model->setGroupID(group);
    }

    // Labels come back in stored row order. A group the store no longer has yields an empty
    // vector, so a test can check a removed group without special handling.
    std::vector<std::string> groupLabels(const core::Uuid& id) const
    {
        std::vector<std::string> labels;
        if (const auto found = store.group(id)) {
            for (const auto& snippet : found->snippets) {
                labels.push_back(snippet.label);
            }
        }
        return labels;
    }

    // Drives the two-step delete. deleteSelection has to raise a ConfirmDelete sheet. The deletion
    // it carries is copied out before setSheet(nullopt) closes the sheet, and that copy is what
    // confirm receives.
    void confirmDeletionOfSelection()
    {
        model->deleteSelection();
        ASSERT_TRUE(model->sheet());
        const auto* ask = std::get_if<EditorSheet::ConfirmDelete>(&model->sheet()->kind);
        ASSERT_TRUE(ask);
        const auto deletion = ask->deletion;
        model->setSheet(std::nullopt);
        model->confirm(deletion);
    }

    // Names the command that undo would reverse next, which is how the tests check what a deletion
    // is called.
    QString undoText() const { return model->undoStack().undoText(); }

    // These snippet values stay as they were created, so their ids can still be used after the
    // store has deleted them.
    std::vector<core::Snippet> rows;
    core::Uuid group;
    core::Uuid spare;
};

TEST_F(EditorDeletion, UndoPutsSnippetsBackAtTheirPositionsAndRedoDeletesThemAgain)
{
    // A plain click on s5 followed by a ctrl-click on s2 selects {s2, s5}; the third select
    // argument is ctrl.
    model->select(rows[5].id, false, false);
    model->select(rows[2].id, false, true);
    confirmDeletionOfSelection();
    // Only the two selected rows go; the other five keep their order.
    EXPECT_EQ(groupLabels(group), (std::vector<std::string>{"s0", "s1", "s3", "s4", "s6"}));
    // The first row of the list is shown alone.
    EXPECT_EQ(labelOf(model->snippetID()), "s0");
    EXPECT_EQ(selectedLabels(), (std::set<std::string>{"s0"}));
    // More than one snippet gives a counted name rather than a label.
    EXPECT_EQ(undoText(), QStringLiteral("Delete 2 Snippets"));
    EXPECT_EQ(messages().back(), "deleted 2 snippet(s)");

    // Undo puts s2 and s5 back at indexes 2 and 5 and restores the selection. It shows s2, the
    // upper row of the two, even though s5 was clicked first.
    model->undoStack().undo();
    EXPECT_EQ(groupLabels(group), (std::vector<std::string>{"s0", "s1", "s2", "s3", "s4", "s5", "s6"}));
    EXPECT_EQ(selectedLabels(), (std::set<std::string>{"s2", "s5"}));
    EXPECT_EQ(labelOf(model->snippetID()), "s2");
    EXPECT_EQ(messages().back(), "undo: put back 2 snippet(s)");
    EXPECT_EQ(model->undoStack().redoText(), QStringLiteral("Delete 2 Snippets"));

    // Redo repeats the deletion and logs the same message as the first time.
    model->undoStack().redo();
    EXPECT_EQ(groupLabels(group), (std::vector<std::string>{"s0", "s1", "s3", "s4", "s6"}));
    EXPECT_EQ(messages().back(), "deleted 2 snippet(s)");
    // A second undo after the redo still puts all seven back.
    model->undoStack().undo();
    EXPECT_EQ(groupLabels(group).size(), 7u);
}

TEST_F(EditorDeletion, ActionNamesUseTheDisplayLabelInCurlyQuotes)
{
    model->select(rows[3].id, false, false);
    confirmDeletionOfSelection();
    // A single snippet is named by its label between U+201C and U+201D curly quotes.
    EXPECT_EQ(undoText(), QStringLiteral("Delete \u201Cs3\u201D"));
    EXPECT_EQ(messages().back(), "deleted 1 snippet(s)");

    // An empty label makes the display label fall back to the abbreviation, so the name becomes
    // "sigx".
    auto unlabelled = makeSnippet("", "sigx");
    store.add(unlabelled, group);
    model->select(unlabelled.id, false, false);
    confirmDeletionOfSelection();
    EXPECT_EQ(undoText(), QStringLiteral("Delete \u201Csigx\u201D"));

    // A plain click on s0 followed by a shift-click on s2 selects the range s0, s1, s2. s3 is
    // already gone, so the range holds exactly 3.
    model->select(rows[0].id, false, false);
    model->select(rows[2].id, true, false);
    confirmDeletionOfSelection();
    EXPECT_EQ(undoText(), QStringLiteral("Delete 3 Snippets"));
    EXPECT_EQ(messages().back(), "deleted 3 snippet(s)");
}

TEST_F(EditorDeletion, NoSheetForAnEmptyOrReadOnlySelectionOrAMissingGroup)
{
    // The fourth addGroup argument makes the group read-only, like a pack.
    const auto pack = addGroup("Pack", 3, {makeSnippet("p")}, true);
    model->setSelection({});
    model->setSnippetID(std::nullopt);
    model->deleteSelection();
    EXPECT_FALSE(model->sheet());
    // Showing the pack makes its snippets the only candidates, and because they are read-only no
    // confirmation is raised.
    model->setGroupID(pack);
    model->deleteSelection();
    EXPECT_FALSE(model->sheet());
    // A random id names no group, so nothing is asked.
    model->deleteGroup(core::Uuid::random());
    EXPECT_FALSE(model->sheet());
    // A pack can go as a whole.
    model->deleteGroup(pack);
    ASSERT_TRUE(model->sheet());
    // A group deletion's sheet id is "delete-group-" followed by the group's uuid string.
    EXPECT_EQ(model->sheet()->id(), "delete-group-" + pack.toString());
}

TEST_F(EditorDeletion, UndoAfterTheGroupShrankOrWentLandsAtTheEndOrInTheFirstWritableGroup)
{
    // s6 is deleted from index 6. Two rows are then removed directly in the store, leaving s2 to
    // s5 (4 rows). Index 6 is past the end, so undo appends s6.
    model->select(rows[6].id, false, false);
    confirmDeletionOfSelection();
    store.removeSnippets({rows[0].id, rows[1].id});
    model->undoStack().undo();
    EXPECT_EQ(groupLabels(group).back(), "s6");

    model->select(rows[4].id, false, false);
    confirmDeletionOfSelection();
    // The pack gets order -1 so that it sorts first of all groups. Being read-only, it has to be
    // passed over, and Spare is the first writable group.
    const auto pack = addGroup("Pack", 0, {}, true);
    // The lambda is invoked on the spot and hands update a copy of the pack with only its order
    // changed.
    store.update([&] {
        auto p = *store.group(pack);
        p.order = -1; // first by order, but read-only
        return p;
    }());
    store.removeGroup(group);
    model->undoStack().undo();
    EXPECT_EQ(groupLabels(spare), (std::vector<std::string>{"t0", "s4"}));
    EXPECT_EQ(labelOf(model->snippetID()), "s4");
}

TEST_F(EditorDeletion, UndoClearsASearchThatWouldHideThePutBackSnippets)
{
    model->select(rows[1].id, false, false);
    confirmDeletionOfSelection();
    // "s3" does not match s1, so the restored snippet would be hidden; undo clears the search so
    // that s1 can be shown.
    model->setSearch("s3");
    model->undoStack().undo();
    EXPECT_EQ(model->search(), "");
    EXPECT_EQ(labelOf(model->snippetID()), "s1");
}

TEST_F(EditorDeletion, UndoOfASnippetThatExistsAgainDoesNothing)
{
    model->select(rows[1].id, false, false);
    confirmDeletionOfSelection();
    // The same snippet, with the same id, goes back into Spare. Undo then finds the id already
    // present, puts nothing back and logs nothing.
    store.add(rows[1], spare);
    const auto events = messages().size();
    model->undoStack().undo();
    EXPECT_EQ(messages().size(), events);
    EXPECT_EQ(groupLabels(group).size(), 6u);
}

TEST_F(EditorDeletion, ReadOnlySnippetsAreNeverDeleted)
{
    auto packed = makeSnippet("p");
    addGroup("Pack", 3, {packed}, true);
    // confirm is called directly, without a sheet. The read-only snippet stays, and no command
    // reaches the undo stack.
    model->confirm(app::SnippetsDeletion{{packed.id}});
    EXPECT_TRUE(store.snippet(packed.id));
    EXPECT_EQ(model->undoStack().count(), 0);
}

TEST_F(EditorDeletion, AGroupComesBackAtItsPlaceAndIsShown)
{
    // Third at order 3 means the restored Spare has to slot back between Mine and Third, not land
    // at the end.
    const auto third = addGroup("Third", 3, {makeSnippet("u0")});
    model->setGroupID(spare);
    model->deleteGroup(spare);
    // std::get throws if the sheet is not a ConfirmDelete, which fails the test.
    model->confirm(std::get<EditorSheet::ConfirmDelete>(model->sheet()->kind).deletion);
    EXPECT_FALSE(store.group(spare));
    // Deleting the group that is shown leaves no group chosen.
    EXPECT_FALSE(model->groupID());
    EXPECT_EQ(undoText(), QStringLiteral("Delete Group \u201CSpare\u201D"));
    EXPECT_EQ(messages().back(), "deleted the group Spare");
    // The removal is still waiting for its save.
    ASSERT_TRUE(store.isPendingRemoval(spare));

    model->undoStack().undo();
    // Undo cancels the removal that was still pending, rather than writing and re-creating the
    // group.
    EXPECT_FALSE(store.isPendingRemoval(spare));
    ASSERT_TRUE(store.group(spare));
    EXPECT_EQ(store.group(spare)->order, 2);
    EXPECT_EQ(model->groupID(), spare);
    // The restored group is shown together with its first snippet.
    EXPECT_EQ(labelOf(model->snippetID()), "t0");
    EXPECT_EQ(messages().back(), "undo: put back the group Spare");
    std::vector<std::string> order;
    for (const auto& g : store.orderedGroups()) {
        order.push_back(g.name);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Mine", "Spare", "Third"}));
    // Written to its file again once saved.
    scheduler.advance(1s);
    EXPECT_TRUE(std::filesystem::exists(core::StoreLayout(dir).groupFile(spare)));
    (void)third;

    // Redo removes the group once more.
    model->undoStack().redo();
    EXPECT_FALSE(store.group(spare));
}

TEST_F(EditorDeletion, DuplicateCopiesTheFirstSelectedRowAndShowsTheCopy)
{
    auto unlabelled = makeSnippet("", "zz");
    store.add(unlabelled, group);
    // The copy of a label-less snippet is labelled "Copy". It is appended at the end of the group,
    // shown, and becomes the only selection.
    model->select(unlabelled.id, false, false);
    model->duplicateSelection();
    ASSERT_TRUE(model->snippetID());
    EXPECT_EQ(labelOf(model->snippetID()), "Copy");
    EXPECT_EQ(groupLabels(group).back(), "Copy");
    EXPECT_EQ(model->selection(), std::set<core::Uuid>{*model->snippetID()});

    // s4 is clicked first and then s1 is ctrl-clicked, yet the copy is "s1 copy": the first
    // selected row counts in list order, not in click order.
    model->select(rows[4].id, false, false);
    model->select(rows[1].id, false, true);
    model->duplicateSelection();
    EXPECT_EQ(labelOf(model->snippetID()), "s1 copy");
}

TEST_F(EditorDeletion, MoveKeepsTheVisibleOrderAndShowsTheTarget)
{
    // The clicks go s5, s1, s3, but the moved snippets arrive after t0 in list order, s1, s3, s5.
    // The view then follows them to Spare.
    model->select(rows[5].id, false, false);
    model->select(rows[1].id, false, true);
    model->select(rows[3].id, false, true);
    model->move(spare);
    EXPECT_EQ(groupLabels(spare), (std::vector<std::string>{"t0", "s1", "s3", "s5"}));
    EXPECT_EQ(model->groupID(), spare);
    EXPECT_EQ(groupLabels(group), (std::vector<std::string>{"s0", "s2", "s4", "s6"}));

    // Into a pack: nothing; into its own group: to the end.
    const auto pack = addGroup("Pack", 3, {}, true);
    // s1 is now selected in the shown group Spare. A move into the read-only pack leaves
    // everything where it is.
    model->select(rows[1].id, false, false);
    model->move(pack);
    EXPECT_EQ(groupLabels(spare), (std::vector<std::string>{"t0", "s1", "s3", "s5"}));
    // A move into the group the snippet already sits in sends it to the end.
    model->move(spare);
    EXPECT_EQ(groupLabels(spare), (std::vector<std::string>{"t0", "s3", "s5", "s1"}));
}

} // namespace
} // namespace typlark::test
