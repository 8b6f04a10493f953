// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <map>

#include "../core/FileSizeLimit.h"
#include "../core/StoreFixture.h"
#include "importers/ImportApplier.h"

using namespace typlark;
using namespace typlark::test;
using importers::ImportApplier;
using importers::ImportOutcome;
using importers::ImportPlan;

namespace {

// The format name is what the backup manifest mentions ("before importing TextExpander"). literal
// selects whether triggers are kept as written or moved onto the global prefix.
ImportPlan makePlan(std::vector<core::SnippetGroup> groups, bool literal = true)
{
    ImportPlan plan;
    plan.format = "TextExpander";
    plan.source = "Work.textexpander";
    plan.groups = std::move(groups);
    plan.keepsTriggersLiterally = literal;
    return plan;
}

// Every file under the library root except the backups, with its bytes.
std::map<std::string, std::string> libraryOnDisk(const std::filesystem::path& root)
{
    // Maps each path relative to root to its bytes, with folders as "<folder>" so that created
    // empty folders show up too.
    std::map<std::string, std::string> files;
    for (auto it = std::filesystem::recursive_directory_iterator(root);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        const auto relative = std::filesystem::relative(it->path(), root).string();
        // Backups are skipped along with their whole subtree, since an apply with backups adds
        // files there that are not library changes.
        if (relative.starts_with("backups")) {
            it.disable_recursion_pending();
            continue;
        }
        files[relative] = it->is_regular_file() ? readFile(it->path()) : std::string("<folder>");
    }
    return files;
}

class ImportApplierTest : public StoreTest {
protected:
    // Backups are made only when asked. On error the test is marked failed and an empty outcome is
    // returned so the caller can go on.
    ImportOutcome apply(ImportPlan plan, bool withBackups = false)
    {
        core::BackupManager backups(layout());
        auto result = ImportApplier::apply(std::move(plan), store(), withBackups ? &backups : nullptr, "1.0");
        EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message());
        return result.ok() ? result.value() : ImportOutcome{};
    }

    // Exact, case-sensitive match on the name; the first group that matches wins.
    std::optional<core::SnippetGroup> groupNamed(const std::string& name)
    {
        for (const auto& group : store().groups()) {
            if (group.name == name) {
                return group;
            }
        }
        return std::nullopt;
    }
};

TEST_F(ImportApplierTest, EmptyPlanStillBacksUpAndFlushes)
{
    ASSERT_TRUE(store().load());
    // An unflushed change, pending before the import starts.
    store().add(makeGroup("Pending", 1, {makeSnippet("p")}));
    const auto outcome = apply(makePlan({}), true);
    EXPECT_EQ(outcome.summary(), "0 added");
    EXPECT_EQ(outcome.added + outcome.groupsCreated + outcome.groupsMerged, 0);
    ASSERT_TRUE(outcome.backupName);
    EXPECT_TRUE(std::filesystem::exists(layout().backupsDirectory() / *outcome.backupName / "manifest.json"));
    // Even an empty plan leaves nothing pending, so apply always flushes.
    EXPECT_FALSE(store().hasPendingChanges());
    EXPECT_NE(readFile(layout().backupsDirectory() / *outcome.backupName / "manifest.json")
                  .find("before importing TextExpander"),
              std::string::npos);
}

TEST_F(ImportApplierTest, SkipsIdenticalAndTagsDuplicates)
{
    ASSERT_TRUE(store().load());
    // "sig" matches "Sig" with the same content "Best" despite a different label and tags, so it
    // is skipped. "ADDR" with "Office" and "addr" with "Elsewhere" clash with "addr", so both
    // count as duplicates. The pre-tagged one keeps a single "duplicate". The two "new" entries
    // clash only with each other and get no tag. That gives 4 added, 1 skipped and 2 duplicates.
    store().add(makeGroup("Library", 1, {makeSnippet("Sig", "Best"), makeSnippet("addr", "Home")}));

    auto identical = makeSnippet("sig", "Best", "other label");
    identical.rare().tags = {"x"};
    auto different = makeSnippet("ADDR", "Office");
    auto alreadyTagged = makeSnippet("addr", "Elsewhere");
    alreadyTagged.rare().tags = {"duplicate"};
    auto twiceA = makeSnippet("new", "one");
    auto twiceB = makeSnippet("new", "two");
    const auto outcome = apply(
        makePlan({makeGroup("Imported", 0, {identical, different, alreadyTagged, twiceA, twiceB})}));

    EXPECT_EQ(outcome.skippedIdentical, 1);
    EXPECT_EQ(outcome.duplicateAbbreviations, 2);
    EXPECT_EQ(outcome.added, 4);
    EXPECT_EQ(outcome.summary(), "4 added, 1 already here, 2 duplicate abbreviations");
    const auto group = groupNamed("Imported");
    ASSERT_TRUE(group);
    ASSERT_EQ(group->snippets.size(), 4u);
    EXPECT_EQ(group->snippets[0].tags(), std::vector<std::string>{"duplicate"});
    EXPECT_EQ(group->snippets[1].tags(), std::vector<std::string>{"duplicate"});
    EXPECT_TRUE(group->snippets[2].tags().empty());
    EXPECT_TRUE(group->snippets[3].tags().empty());
}

TEST_F(ImportApplierTest, MovesAbbreviationsOntoTheGlobalPrefix)
{
    ASSERT_TRUE(store().load());
    store().editSettings([](core::Settings& s) {
        s.globalPrefix.assign(1, ';');
        s.defaultTiming = core::ExpansionTiming::immediately;
    });
    // The leading ";" equals the global prefix. After import it is stripped to "sig", the snippet
    // and group take PrefixMode::global, and the snippet's own timing and the group's terminators
    // are cleared. The group timing ends up equal to the settings' default. "sig2" has no prefix
    // and stays PrefixMode::none.
    auto prefixed = makeSnippet(";sig");
    prefixed.timing = core::ExpansionTiming::dropDelimiter;
    auto group = makeGroup("G", 0, {prefixed, makeSnippet("sig2")});
    group.terminators = core::Terminators::anyDelimiter();
    apply(makePlan({group}, false));
    const auto stored = groupNamed("G");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->prefixMode, core::PrefixMode::global);
    EXPECT_FALSE(stored->terminators);
    EXPECT_EQ(stored->timing, core::ExpansionTiming::immediately);
    EXPECT_EQ(stored->snippets[0].abbreviation, "sig");
    EXPECT_EQ(stored->snippets[0].prefixMode, core::PrefixMode::global);
    EXPECT_FALSE(stored->snippets[0].timing);
    EXPECT_EQ(stored->snippets[1].abbreviation, "sig2");
    EXPECT_EQ(stored->snippets[1].prefixMode, core::PrefixMode::none);

    // With an empty global prefix nothing is stripped, and ";x" is kept as written.
    store().editSettings([](core::Settings& s) { s.globalPrefix = ""; });
    apply(makePlan({makeGroup("H", 0, {makeSnippet(";x")})}, false));
    EXPECT_EQ(groupNamed("H")->snippets[0].prefixMode, core::PrefixMode::none);
    EXPECT_EQ(groupNamed("H")->snippets[0].abbreviation, ";x");
}

TEST_F(ImportApplierTest, LiteralTriggersAndMergingByName)
{
    ASSERT_TRUE(store().load());
    auto existing = makeGroup("Work", 1, {makeSnippet("old")});
    existing.prefixMode = core::PrefixMode::custom;
    existing.prefix = "!";
    store().add(existing);

    auto timed = makeSnippet(";sig");
    timed.timing = core::ExpansionTiming::immediately;
    // "work" merges into the existing "Work" and keeps that group's custom "!" prefix. "Home" is
    // created, and "HOME" then merges into it, so two groups are merged and one is created. The
    // literal plan keeps ";sig" with PrefixMode::none and its own timing. The new group is ordered
    // after the existing group of order 1.
    const auto outcome = apply(makePlan({makeGroup("work", 0, {timed}), makeGroup("Home", 0, {makeSnippet("h")}),
                                         makeGroup("HOME", 0, {makeSnippet("h2")})}));
    EXPECT_EQ(outcome.groupsMerged, 2);
    EXPECT_EQ(outcome.groupsCreated, 1);

    const auto work = groupNamed("Work");
    ASSERT_TRUE(work);
    EXPECT_EQ(work->prefixMode, core::PrefixMode::custom);
    EXPECT_EQ(work->prefix, "!");
    ASSERT_EQ(work->snippets.size(), 2u);
    EXPECT_EQ(work->snippets[1].abbreviation, ";sig");
    EXPECT_EQ(work->snippets[1].prefixMode, core::PrefixMode::none);
    EXPECT_EQ(work->snippets[1].timing, core::ExpansionTiming::immediately);

    const auto home = groupNamed("Home");
    ASSERT_TRUE(home);
    EXPECT_FALSE(groupNamed("HOME"));
    EXPECT_EQ(home->snippets.size(), 2u);
    EXPECT_EQ(home->prefixMode, core::PrefixMode::none);
    EXPECT_EQ(home->terminators, core::Terminators::anyDelimiter());
    EXPECT_EQ(home->order, 2);
}

TEST_F(ImportApplierTest, AllSkippedGroupIsDropped)
{
    ASSERT_TRUE(store().load());
    store().add(makeGroup("Library", 1, {makeSnippet("a", "A")}));
    // "A"/"A" matches the library's "a"/"A" without regard to case, so it is skipped; a group left
    // with no snippets is not created.
    const auto outcome = apply(makePlan({makeGroup("Again", 0, {makeSnippet("A", "A")})}));
    EXPECT_EQ(outcome.summary(), "0 added, 1 already here");
    EXPECT_EQ(outcome.groupsCreated + outcome.groupsMerged, 0);
    EXPECT_FALSE(groupNamed("Again"));
}

TEST_F(ImportApplierTest, FlaggedSnippetsGetReasonsInTheirNotes)
{
    ASSERT_TRUE(store().load());
    auto fresh = makeSnippet("a");
    auto noted = makeSnippet("b");
    noted.rare().notes = "Old";
    auto reviewed = makeSnippet("c");
    reviewed.rare().tags = {"review"};
    auto emptyEntry = makeSnippet("d");
    auto plan = makePlan({makeGroup("G", 0, {fresh, noted, reviewed, emptyEntry})});
    // Reasons are appended to the notes on new lines, e.g. "Old" plus {"A","B"} gives "Old\nA\nB",
    // and the review tag is added. An existing review tag is not doubled, and an empty reason list
    // flags nothing, so 3 of the 4 count.
    plan.flagged[fresh.id] = {"A"};
    plan.flagged[noted.id] = {"A", "B"};
    plan.flagged[reviewed.id] = {"C"};
    plan.flagged[emptyEntry.id] = {};
    const auto outcome = apply(plan);
    EXPECT_EQ(outcome.flagged, 3);
    EXPECT_EQ(outcome.summary(), "4 added, 3 to review");
    const auto g = groupNamed("G");
    EXPECT_EQ(g->snippets[0].notes(), "A");
    EXPECT_EQ(g->snippets[0].tags(), std::vector<std::string>{"review"});
    EXPECT_EQ(g->snippets[1].notes(), "Old\nA\nB");
    EXPECT_EQ(g->snippets[2].tags(), std::vector<std::string>{"review"});
    EXPECT_TRUE(g->snippets[3].tags().empty());
    EXPECT_EQ(g->snippets[3].notes(), "");
}

TEST_F(ImportApplierTest, IdsTheLibraryHoldsAreReplaced)
{
    ASSERT_TRUE(store().load());
    const auto existingSnippet = makeSnippet("lib", "library");
    const auto existingGroup = makeGroup("Library", 1, {existingSnippet});
    store().add(existingGroup);

    auto clash = makeSnippet("new", "imported");
    // The snippet and group ids are copied from library entries, and the same snippet appears
    // twice, so three ids collide.
    clash.id = existingSnippet.id;
    auto group = makeGroup("Imported", 0, {clash, clash});
    group.id = existingGroup.id;
    auto plan = makePlan({group});
    // Flags are keyed by the clashing id and still reach the imported snippet after its id is
    // replaced.
    plan.flagged[clash.id] = {"check"};
    const auto outcome = apply(plan);
    EXPECT_EQ(outcome.added, 2);

    std::set<core::Uuid> ids;
    std::size_t count = 0;
    for (const auto& g : store().groups()) {
        ids.insert(g.id);
        ++count;
        for (const auto& s : g.snippets) {
            ids.insert(s.id);
            ++count;
        }
    }
    // Every id counted is distinct, and the library's own entries keep their ids and contents.
    EXPECT_EQ(ids.size(), count);
    EXPECT_EQ(store().snippet(existingSnippet.id)->content, "library");
    EXPECT_EQ(store().group(existingGroup.id)->name, "Library");
    const auto imported = groupNamed("Imported");
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->snippets[0].notes(), "check");
}

TEST_F(ImportApplierTest, ReadOnlyGroupsAreNeverMergeTargets)
{
    ASSERT_TRUE(store().load());
    auto pack = makeGroup("Emoji", 1, {makeSnippet("smile", ":)")});
    pack.readOnly = true;
    pack.packID = "emoji";
    store().add(pack);
    // The name matches the read-only pack without regard to case, yet a new group is created and
    // the pack keeps its one snippet.
    const auto outcome = apply(makePlan({makeGroup("emoji", 0, {makeSnippet("wink", ";)")})}));
    EXPECT_EQ(outcome.groupsCreated, 1);
    EXPECT_EQ(outcome.groupsMerged, 0);
    EXPECT_EQ(store().group(pack.id)->snippets.size(), 1u);
}

TEST_F(ImportApplierTest, FailedFinalFlushLeavesTheLibraryAsItWas)
{
    ASSERT_TRUE(store().load());
    store().add(makeGroup("Work", 1, {makeSnippet("w", "work")}));
    // Flushed first so the disk snapshot is a real baseline.
    ASSERT_TRUE(store().flush());
    const auto diskBefore = libraryOnDisk(dir.path());
    const auto memoryBefore = store().groups();

    // The merged group still fits on the disk and is written; the new one
    // does not, and with it the final flush fails halfway.
    auto created = makeGroup("New", 0, {makeSnippet("n", std::string(64 * 1024, 'x'))});
    core::BackupManager backups(layout());
    core::Result<ImportOutcome, importers::ApplyError> result = ImportOutcome{};
    {
        // The size limit holds only inside this block. The 64 KiB snippet cannot be written under
        // 16 KiB while the merged group can, so the flush fails partway.
        const FileSizeLimit full(16 * 1024);
        result = ImportApplier::apply(makePlan({makeGroup("WORK", 0, {makeSnippet("x", "merged")}), created}), store(),
                                      &backups, "1.0");
    }
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().storeError());
    EXPECT_FALSE(result.error().message().empty());

    // Memory and disk both match the state from before, and the one backup taken before the
    // failure remains.
    EXPECT_EQ(store().groups(), memoryBefore);
    EXPECT_EQ(libraryOnDisk(dir.path()), diskBefore);
    EXPECT_EQ(backups.backups().size(), 1u);
    // A later save writes nothing of the import either.
    (void)store().flush();
    EXPECT_EQ(libraryOnDisk(dir.path()), diskBefore);
}

TEST_F(ImportApplierTest, FailedBackupChangesNothing)
{
    ASSERT_TRUE(store().load());
    store().add(makeGroup("Work", 1, {makeSnippet("w")}));
    core::BackupManager backups(layout());
    // Every backup copy fails with no space left on the device.
    backups.copy = [](const std::filesystem::path&, const std::filesystem::path&) {
        return std::make_error_code(std::errc::no_space_on_device);
    };
    const auto before = store().groups();
    auto result = ImportApplier::apply(makePlan({makeGroup("New", 0, {makeSnippet("n")})}), store(), &backups, "1.0");
    ASSERT_FALSE(result.ok());
    EXPECT_TRUE(result.error().backupError());
    // The store is unchanged: the failed backup ends the apply before any change.
    EXPECT_EQ(store().groups(), before);
}

TEST(ImportOutcome, Summaries)
{
    ImportOutcome outcome;
    outcome.added = 1;
    outcome.duplicateAbbreviations = 1;
    // With a count of 1 the noun is singular; with zero added, "0 added" is still printed first.
    EXPECT_EQ(outcome.summary(), "1 added, 1 duplicate abbreviation");
    outcome = {};
    outcome.skippedIdentical = 5;
    EXPECT_EQ(outcome.summary(), "0 added, 5 already here");
    // In order: added 12, already here 3, duplicate abbreviations 1 and to review 2. The two zeros
    // and nullopt leave the remaining fields empty.
    outcome = {12, 3, 1, 2, 0, 0, std::nullopt};
    EXPECT_EQ(outcome.summary(), "12 added, 3 already here, 1 duplicate abbreviation, 2 to review");
}

} // namespace
