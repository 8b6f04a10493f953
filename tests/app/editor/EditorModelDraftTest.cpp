// SPDX-License-Identifier: GPL-3.0-or-later
// The draft: debounced commits, what a commit carries, read-only snippets,
// the store changing underneath, and the conflict fix for shadowing.
#include "EditorFixture.h"

namespace typlark::test {
namespace {

using app::EditorModel;

// Each test shows "Sig" (abbreviation sig, content "Best") next to "Other", so Sig's draft sits in
// the pane. storeChanges counts only the store's groups signals, and the tests use it as the
// number of writes.
class EditorDraft : public EditorTest {
protected:
    void SetUp() override
    {
        shown = makeSnippet("Sig", "sig", "Best");
        other = makeSnippet("Other", "oth", "Other text");
        group = addGroup("Mine", 1, {shown, other});
        model->setGroupID(group);
        model->select(shown.id, false, false);
        store.changed.connect([this](core::StoreChange change) {
            if (change == core::StoreChange::groups) {
                ++storeChanges;
            }
        });
    }

    // Reads back the store's copy of the shown snippet. It dereferences without a check, so it is
    // only called while the snippet exists.
    core::Snippet stored() const { return *store.snippet(shown.id); }

    core::Snippet shown;
    core::Snippet other;
    core::Uuid group;
    int storeChanges = 0;
};

// Edits arrive 200 ms apart, and each one restarts a 700 ms wait. After the fifth edit, 200 + 499
// = 699 ms pass with nothing written; 1 ms more reaches 700 and writes exactly once, with the last
// content.
TEST_F(EditorDraft, FiveQuickEditsAreWrittenOnceAfterTheLastPause)
{
    // Each commit has to cause exactly one rebuild of the link.
    const int rebuilds = link.rebuilds;
    for (int i = 1; i <= 5; ++i) {
        model->edit([i](core::Snippet& s) { s.content = "Best " + std::to_string(i); });
        EXPECT_TRUE(model->pending());
        scheduler.advance(200ms);
    }
    // 0.2 s after the fifth edit: nothing written yet.
    EXPECT_EQ(storeChanges, 0);
    EXPECT_EQ(stored().content, "Best");
    scheduler.advance(499ms);
    EXPECT_EQ(storeChanges, 0);
    EXPECT_TRUE(model->pending());
    scheduler.advance(1ms);
    EXPECT_EQ(storeChanges, 1);
    EXPECT_EQ(stored().content, "Best 5");
    EXPECT_FALSE(model->pending());
    EXPECT_EQ(link.rebuilds, rebuilds + 1);
}

// The second edit sets the same value, yet it restarts the wait. At 600 ms after it nothing is
// written; at 700 ms the content arrives.
TEST_F(EditorDraft, AnEditThatChangesNothingStillRestartsTheWait)
{
    model->edit([](core::Snippet& s) { s.content = "changed"; });
    scheduler.advance(600ms);
    model->edit([](core::Snippet& s) { s.content = "changed"; });
    EXPECT_TRUE(model->pending());
    scheduler.advance(600ms);
    EXPECT_EQ(stored().content, "Best");
    scheduler.advance(100ms);
    EXPECT_EQ(stored().content, "changed");
}

TEST_F(EditorDraft, EachOfTheSevenEditableFieldsReachesTheStore)
{
    // Customprefix lives in the rarely used part, reached through rare(). All seven fields are set
    // in a single edit.
    model->edit([](core::Snippet& s) {
        s.content = "c";
        s.label = "l";
        s.abbreviation = "a";
        s.timing = core::ExpansionTiming::immediately;
        s.caseMode = core::CaseMode::adapt;
        s.prefixMode = core::PrefixMode::custom;
        s.rare().customPrefix = ";";
    });
    // commit writes at once without waiting for the timer, and afterwards the draft equals the
    // stored snippet.
    model->commit();
    const auto now = stored();
    EXPECT_EQ(now.content, "c");
    EXPECT_EQ(now.label, "l");
    EXPECT_EQ(now.abbreviation, "a");
    EXPECT_EQ(now.timing, core::ExpansionTiming::immediately);
    EXPECT_EQ(now.caseMode, core::CaseMode::adapt);
    EXPECT_EQ(now.prefixMode, core::PrefixMode::custom);
    EXPECT_EQ(now.customPrefix(), ";");
    EXPECT_EQ(model->draft(), now);
}

TEST_F(EditorDraft, AnExpansionDuringAPendingEditKeepsItsCount)
{
    model->edit([](core::Snippet& s) { s.content = "typing"; });
    // Expansions recorded while the edit waits must not replace the draft's pending content. The
    // commit must then keep both counts and the last-expanded time, rather than writing the
    // draft's stale copy over them.
    store.recordExpansion(shown.id, clock.now());
    store.recordExpansion(shown.id, clock.now());
    EXPECT_EQ(model->draft()->content, "typing");
    scheduler.advance(700ms);
    EXPECT_EQ(stored().content, "typing");
    EXPECT_EQ(stored().expansionCount(), 2);
    EXPECT_TRUE(stored().lastExpandedAt());
}

TEST_F(EditorDraft, AChangeFromElsewhereWhileAnEditWaitsSurvivesTheCommit)
{
    model->edit([](core::Snippet& s) { s.label = "Signature"; });
    // Tags and notes are changed through the store, as another sheet would change them, while the
    // label edit is still waiting. The commit has to keep both.
    auto fromSheet = stored();
    fromSheet.rare().tags = {"Work"};
    fromSheet.rare().notes = "from a sheet";
    store.update(fromSheet, clock.now());
    model->commit();
    EXPECT_EQ(stored().label, "Signature");
    EXPECT_EQ(stored().tags(), std::vector<std::string>{"Work"});
    EXPECT_EQ(stored().notes(), "from a sheet");
}

TEST_F(EditorDraft, WithNoEditWaitingAStoreChangeReloadsTheDraft)
{
    auto changed = stored();
    changed.content = "synced";
    // With no edit waiting, every store change is copied into the draft, including the expansion
    // count.
    store.update(changed, clock.now());
    EXPECT_EQ(model->draft()->content, "synced");
    store.recordExpansion(shown.id, clock.now());
    EXPECT_EQ(model->draft()->expansionCount(), 1);
}

TEST_F(EditorDraft, AnEditOfAReadOnlySnippetChangesNothing)
{
    auto packed = makeSnippet("Packed", "pk", "pack text");
    addGroup("Pack", 2, {packed}, true);
    // reveal switches to the pack's group and shows its read-only snippet.
    model->reveal(packed.id);
    ASSERT_EQ(model->draft()->label, "Packed");
    int drafts = 0;
    QObject::connect(model.get(), &EditorModel::draftChanged, [&] { ++drafts; });
    // The edit must start no timer, so the number of pending scheduler tasks stays the same.
    const auto waiting = scheduler.pendingCount();
    model->edit([](core::Snippet& s) { s.content = "mine now"; });
    EXPECT_EQ(drafts, 0);
    EXPECT_FALSE(model->pending());
    EXPECT_EQ(scheduler.pendingCount(), waiting);
    model->commit();
    EXPECT_EQ(store.snippet(packed.id)->content, "pack text");
}

TEST_F(EditorDraft, ACommitAfterTheSnippetWasDeletedWritesNothing)
{
    model->edit([](core::Snippet& s) { s.content = "lost"; });
    // Removing the shown snippet in the store empties the pane and ends the wait. Neither the
    // timer nor an explicit commit may write afterwards.
    store.removeSnippets({shown.id});
    // The pane goes empty and the wait ends with nothing to write.
    EXPECT_FALSE(model->snippetID());
    EXPECT_FALSE(model->draft());
    EXPECT_FALSE(model->pending());
    const int changes = storeChanges;
    scheduler.advance(1s);
    model->commit();
    EXPECT_EQ(storeChanges, changes);
    EXPECT_FALSE(store.snippet(shown.id));
}

TEST_F(EditorDraft, ShowingAnotherSnippetWritesTheDraftFirst)
{
    model->edit([](core::Snippet& s) { s.content = "switched"; });
    // Selecting another snippet writes the pending draft synchronously, before the new draft is
    // loaded.
    model->select(other.id, false, false);
    EXPECT_EQ(stored().content, "switched");
    EXPECT_EQ(model->draft()->label, "Other");
    EXPECT_FALSE(model->pending());
}

TEST_F(EditorDraft, ACommitWithNothingEditedWritesNothing)
{
    model->commit();
    // An edit that changes nothing leaves the draft equal to the store, so even an explicit commit
    // writes nothing.
    model->edit([](core::Snippet&) {});
    model->commit();
    EXPECT_EQ(storeChanges, 0);
}

TEST_F(EditorDraft, AWaitingCommitFindsTheModelGone)
{
    model->edit([](core::Snippet& s) { s.content = "never"; });
    // The model is destroyed while its commit still waits. Advancing past the wait must neither
    // write nor reach the destroyed model.
    model.reset();
    scheduler.advance(1s);
    EXPECT_EQ(stored().content, "Best");
}

TEST_F(EditorDraft, MakeItWaitSetsTheSnippetsOwnTimingAndKeepsIt)
{
    model->edit([](core::Snippet& s) { s.label = "Signature"; });
    model->stopExpandingImmediately(shown.id);
    EXPECT_EQ(stored().timing, core::ExpansionTiming::delimiter);
    EXPECT_EQ(stored().label, "Signature");
    EXPECT_EQ(model->draft()->timing, core::ExpansionTiming::delimiter);
    EXPECT_EQ(messages().back(), "conflict resolved: a shadowing snippet now waits for an expansion key");
    model->edit([](core::Snippet& s) { s.content = "later"; });
    model->commit();
    EXPECT_EQ(stored().timing, core::ExpansionTiming::delimiter);

    // Nothing for a missing id or a pack's snippet.
    const auto events = messages().size();
    auto packed = makeSnippet("Packed", "pk");
    addGroup("Pack", 2, {packed}, true);
    // An unknown id and a read-only snippet produce no message, and the pack snippet's timing
    // stays unset.
    model->stopExpandingImmediately(core::Uuid::random());
    model->stopExpandingImmediately(packed.id);
    EXPECT_EQ(messages().size(), events);
    EXPECT_FALSE(store.snippet(packed.id)->timing);
}

} // namespace
} // namespace typlark::test
