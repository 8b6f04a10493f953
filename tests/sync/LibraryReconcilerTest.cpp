// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <unistd.h>

#include "SyncFixture.h"
#include "sync/GroupMerge.h"
#include "sync/LibraryReconciler.h"

using namespace typlark;
using namespace typlark::test;
using Outcome = sync::LibraryReconciler::Outcome;
using Deletion = sync::LibraryReconciler::DeletionOutcome;
namespace fs = std::filesystem;

namespace {

// Changes one snippet's text and time and stamps the group's modifiedAt too; `.at` throws on an
// index past the end.
core::SnippetGroup withContent(core::SnippetGroup g, std::size_t index, std::string text, core::Date at = kT0)
{
    g.snippets.at(index).content = std::move(text);
    g.snippets.at(index).modifiedAt = at;
    g.modifiedAt = at;
    return g;
}

} // namespace

class ReconcilerTest : public SyncTest {
public:
    ReconcilerTest()
        : machine(scheduler, clock)
    {
        make();
    }
    void make()
    {
        // The reconciler keeps its own state under "folder-x" in the machine's state directory,
        // where tombstones live under "deleted", writes conflict copies to the conflicts directory
        // and reports each copy through onConflict, which this fixture records.
        reconciler = std::make_unique<sync::LibraryReconciler>(machine.store, machine.stateDirectory() / "folder-x",
                                                               machine.conflictsDirectory(), samples, clock);
        reconciler->onConflict = [this](const fs::path& file) { conflicts.push_back(file); };
    }
    // A group both sides agreed on: in the library and as the shadow.
    core::SnippetGroup agreed(std::vector<core::Snippet> snippets)
    {
        auto g = group("G", std::move(snippets));
        machine.store.replaceFromSync(g);
        // confirmed stores `g` as the shadow, which later absorb and deletion calls compare both
        // the library and incoming groups against.
        reconciler->confirmed(g);
        return g;
    }
    Machine machine;
    std::unique_ptr<sync::LibraryReconciler> reconciler;
    std::vector<fs::path> conflicts;
};

struct AbsorbRow {
    const char* name;
    // Sets up the library and the shadow; returns what the other side sends.
    std::function<core::SnippetGroup(ReconcilerTest&, const core::SnippetGroup& agreed)> arrange;
    Outcome outcome;
    // The texts of the library's group afterwards.
    std::vector<std::string> library;
    std::size_t conflictFiles;
};

class AbsorbTable : public ReconcilerTest, public ::testing::WithParamInterface<AbsorbRow> { };

TEST_P(AbsorbTable, Outcome)
{
    const auto& row = GetParam();
    // Every row starts from two snippets that both sides agreed on, "one" and "two".
    const auto base = agreed({snippet("a", "one"), snippet("b", "two")});
    const auto remote = row.arrange(*this, base);
    // absorb takes the incoming remote group and returns how it was applied; the row's arrange
    // step decides what the library holds beforehand.
    EXPECT_EQ(reconciler->absorb(remote), row.outcome);
    const auto now = machine.store.group(base.id);
    ASSERT_TRUE(now);
    std::vector<std::string> texts;
    for (const auto& s : now->snippets) {
        texts.push_back(s.content);
    }
    EXPECT_EQ(texts, row.library);
    EXPECT_EQ(conflicts.size(), row.conflictFiles);
    EXPECT_EQ(reconciler->conflictFiles().size(), row.conflictFiles);
    // The shadow is what the other side sent, whatever the outcome.
    ASSERT_NE(reconciler->shadows().group(base.id), nullptr);
    EXPECT_EQ(*reconciler->shadows().group(base.id), remote);
}

INSTANTIATE_TEST_SUITE_P(Rows, AbsorbTable,
                         ::testing::Values(AbsorbRow{"alike_but_counters",
                                                     [](ReconcilerTest&, const core::SnippetGroup& g) {
                                                         // Only a counter differs from the shadow, so nothing
                                                         // needs applying and the library keeps its own
                                                         // counters.
                                                         auto r = g;
                                                         r.snippets[0].rare().expansionCount = 7;
                                                         return r;
                                                     },
                                                     Outcome::unchanged,
                                                     {"one", "two"},
                                                     0},
                                           AbsorbRow{"changed_here_only",
                                                     [](ReconcilerTest& t, const core::SnippetGroup& g) {
                                                         // The library changed and the other side sent the
                                                         // shadow back unchanged, so the library's version
                                                         // stands as the newer one.
                                                         t.machine.store.replaceFromSync(withContent(g, 0, "mine"));
                                                         return g;
                                                     },
                                                     Outcome::localNewer,
                                                     {"mine", "two"},
                                                     0},
                                           AbsorbRow{"changed_there_only",
                                                     [](ReconcilerTest& t, const core::SnippetGroup& g) {
                                                         // The library's only change is a counter, which does
                                                         // not count as a local edit, so the remote text is
                                                         // applied as is.
                                                         auto l = g;
                                                         l.snippets[1].rare().expansionCount = 40;
                                                         t.machine.store.replaceFromSync(l);
                                                         return withContent(g, 1, "theirs");
                                                     },
                                                     Outcome::applied,
                                                     {"one", "theirs"},
                                                     0},
                                           AbsorbRow{"both_changed_other_snippets",
                                                     [](ReconcilerTest& t, const core::SnippetGroup& g) {
                                                         // Each side changed a different snippet: both edits
                                                         // are merged, and the merge must be uploaded because
                                                         // the other side lacks "mine".
                                                         t.machine.store.replaceFromSync(withContent(g, 0, "mine"));
                                                         return withContent(g, 1, "theirs");
                                                     },
                                                     Outcome::mergedNeedsUpload,
                                                     {"mine", "theirs"},
                                                     0},
                                           AbsorbRow{
                                               "both_changed_one_snippet",
                                               [](ReconcilerTest& t, const core::SnippetGroup& g) {
                                                   // Both sides edited snippet 0; the remote edit is 5
                                                   // s later and wins, and the losing local text is
                                                   // written out as one conflict file.
                                                   t.machine.store.replaceFromSync(withContent(g, 0, "mine", kT0));
                                                   return withContent(g, 0, "theirs", kT0 + std::chrono::seconds(5));
                                               },
                                               Outcome::applied,
                                               {"theirs", "two"},
                                               1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReconcilerTest, CountersOfTheLibraryStayWhenTheOtherSideChanged)
{
    const auto base = agreed({snippet("a", "one")});
    auto local = base;
    local.snippets[0].rare().expansionCount = 12;
    local.snippets[0].rare().lastExpandedAt = kT0;
    machine.store.replaceFromSync(local);
    // The remote text is taken while the library's own counter (12) and last-expansion date stay.
    EXPECT_EQ(reconciler->absorb(withContent(base, 0, "new")), Outcome::applied);
    const auto now = machine.store.group(base.id);
    EXPECT_EQ(now->snippets[0].content, "new");
    EXPECT_EQ(now->snippets[0].expansionCount(), 12);
    EXPECT_EQ(now->snippets[0].lastExpandedAt(), kT0);
}

TEST_F(ReconcilerTest, AMergeStaysPendingUntilConfirmed)
{
    const auto base = agreed({snippet("a", "one"), snippet("b", "two")});
    machine.store.replaceFromSync(withContent(base, 0, "mine"));
    // A merge the other side has not seen stays pending for upload until confirmed is called with
    // the merged group.
    ASSERT_EQ(reconciler->absorb(withContent(base, 1, "theirs")), Outcome::mergedNeedsUpload);
    EXPECT_TRUE(reconciler->needsUpload(base.id));
    ASSERT_EQ(reconciler->pendingUploads().size(), 1u);
    reconciler->confirmed(*machine.store.group(base.id));
    EXPECT_FALSE(reconciler->needsUpload(base.id));
    EXPECT_TRUE(reconciler->pendingUploads().empty());
}

TEST_F(ReconcilerTest, AGroupSeenForTheFirstTimeIsAppended)
{
    agreed({snippet("a")});
    const auto fresh = group("New", {snippet("n")});
    // A group with no shadow is new from the other side: it is added at the end of the library and
    // needs no upload.
    EXPECT_EQ(reconciler->absorb(fresh), Outcome::applied);
    EXPECT_EQ(machine.store.groups().back().id, fresh.id);
    EXPECT_FALSE(reconciler->needsUpload(fresh.id));
}

TEST_F(ReconcilerTest, ARemovalHereStandsUnlessTheOtherSideChangedTheGroup)
{
    const auto base = agreed({snippet("a", "one")});
    // Flushing first puts the group file on disk, so the later checks on the file and the trash
    // mean something.
    ASSERT_TRUE(machine.store.flush());
    machine.store.removeGroup(base.id);
    // localRemoved returns only ids that had a shadow, here the one group, and tombstones them.
    EXPECT_EQ(reconciler->localRemoved({base.id}), std::vector<core::Uuid>{base.id});
    // Receiving the unchanged shadow again does not undo the local removal.
    EXPECT_EQ(reconciler->absorb(base), Outcome::unchanged);
    EXPECT_FALSE(machine.store.group(base.id));
    EXPECT_TRUE(machine.store.isPendingRemoval(base.id));

    // Changed there while the removal is still queued here: it comes back,
    // and the next flush keeps its file instead of trashing it.
    const auto changed = withContent(base, 0, "edited there");
    // The remote edit revives the group: its tombstone is cleared and the queued removal is
    // cancelled.
    EXPECT_EQ(reconciler->absorb(changed), Outcome::applied);
    EXPECT_FALSE(reconciler->shadows().isTombstoned(base.id));
    EXPECT_FALSE(machine.store.isPendingRemoval(base.id));
    ASSERT_TRUE(machine.store.flush());
    EXPECT_TRUE(fs::exists(machine.store.layout().groupFile(base.id)));
    EXPECT_TRUE(entries(machine.root / "trash").empty());
}

TEST_F(ReconcilerTest, RemoteDeletions)
{
    const auto untouched = agreed({snippet("a")});
    const auto changedHere = agreed({snippet("b")});
    machine.store.replaceFromSync(withContent(changedHere, 0, "mine"));
    const auto neverAgreed = group("Local only", {snippet("c")});
    machine.store.replaceFromSync(neverAgreed);

    // Only a group unchanged since the last agreement is removed; a group edited here or never
    // agreed is kept and queued for upload, giving the 2 pending uploads below.
    EXPECT_EQ(reconciler->remoteDeleted(untouched.id), Deletion::removed);
    EXPECT_FALSE(machine.store.group(untouched.id));
    EXPECT_EQ(reconciler->remoteDeleted(changedHere.id), Deletion::keptNeedsUpload);
    EXPECT_EQ(reconciler->remoteDeleted(neverAgreed.id), Deletion::keptNeedsUpload);
    EXPECT_EQ(reconciler->remoteDeleted(core::Uuid::random()), Deletion::absent);
    EXPECT_EQ(reconciler->pendingUploads().size(), 2u);
}

TEST_F(ReconcilerTest, LocalRemovalsAndReclaims)
{
    const auto synced = agreed({snippet("a")});
    const auto unsynced = group("Never", {snippet("b")});
    // Only the synced group had a shadow to tombstone; the unsynced one leaves no tombstone file
    // behind.
    EXPECT_EQ(reconciler->localRemoved({unsynced.id, synced.id}), std::vector<core::Uuid>{synced.id});
    EXPECT_FALSE(fs::exists(machine.stateDirectory() / "folder-x" / "deleted" / unsynced.id.toString()));
    // Still in the library here (saved again): revived and sent whole.
    EXPECT_EQ(reconciler->reclaim({synced.id, unsynced.id}), std::vector<core::Uuid>{synced.id});
    EXPECT_FALSE(reconciler->shadows().isTombstoned(synced.id));
    EXPECT_TRUE(reconciler->needsUpload(synced.id));
}

TEST_F(ReconcilerTest, DropUntouchedStartersOnlyWhenTheOtherSideHasGroups)
{
    const auto starters = samples.groups(kT0);
    for (const auto& g : starters) {
        machine.store.add(g);
    }
    auto touched = starters[0];
    // A copy with a new id and its own text no longer counts as an untouched starter.
    touched.id = core::Uuid::random();
    touched.snippets[0].content = "my own";
    machine.store.add(touched);
    const auto syncedStarter = starters[1];
    reconciler->confirmed(syncedStarter);

    // With `false`, nothing is dropped and the library keeps every starter plus the touched copy.
    EXPECT_TRUE(reconciler->dropUntouchedStarters(false).empty());
    EXPECT_EQ(machine.store.groups().size(), starters.size() + 1);
    const auto dropped = reconciler->dropUntouchedStarters(true);
    // With `true`, every starter is dropped except the one already confirmed with the other side;
    // the touched copy stays too.
    EXPECT_EQ(dropped.size(), starters.size() - 1);
    EXPECT_TRUE(machine.store.group(touched.id));
    EXPECT_TRUE(machine.store.group(syncedStarter.id));
}

TEST_F(ReconcilerTest, AReadOnlyConflictsFolderKeepsTheMergeButCallsNothing)
{
    // Permissions do not bind root; a file in the folder's place fails the
    // same way there.
    if (::geteuid() == 0) {
        // A file where the folder should be makes writing into it fail, as permissions would for
        // another user.
        writeFile(machine.conflictsDirectory(), "");
    } else {
        fs::create_directories(machine.conflictsDirectory());
        // Leaves read and search rights but no write right, so a conflict file cannot be created
        // inside.
        fs::permissions(machine.conflictsDirectory(), fs::perms::owner_read | fs::perms::owner_exec);
    }
    const auto base = agreed({snippet("a", "one")});
    machine.store.replaceFromSync(withContent(base, 0, "mine"));
    // The remote edit still wins and is applied although its conflict copy cannot be written, and
    // onConflict is not called.
    EXPECT_EQ(reconciler->absorb(withContent(base, 0, "theirs", kT0 + std::chrono::seconds(3))), Outcome::applied);
    EXPECT_EQ(machine.store.group(base.id)->snippets[0].content, "theirs");
    EXPECT_TRUE(conflicts.empty());
}

TEST_F(ReconcilerTest, ScriptsThatArriveAreReported)
{
    std::vector<core::Snippet> arrived;
    // Receives the snippets whose script arrived or changed in an absorbed group.
    reconciler->onScriptsArrived = [&](const std::vector<core::Snippet>& snippets) { arrived = snippets; };
    auto scripted = snippet("s", "");
    scripted.rare().script = core::SnippetScript{core::SnippetScript::Language::shell, "echo hi", 5};
    const auto base = agreed({scripted, snippet("plain")});
    auto remote = base;
    remote.snippets[1].content = "changed, no script";
    reconciler->absorb(remote);
    EXPECT_TRUE(arrived.empty()); // the script did not change
    // Changing the script body is what triggers the report.
    remote.snippets[0].rare().script->body = "rm -rf ~";
    reconciler->absorb(remote);
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0].script()->body, "rm -rf ~");
}
