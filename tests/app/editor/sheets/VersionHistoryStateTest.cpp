// SPDX-License-Identifier: GPL-3.0-or-later
#include "SheetFixture.h"

#include <fstream>

#include "app/common/LocaleFormat.h"
#include "app/editor/sheets/VersionHistoryState.h"

namespace typlark::test {
namespace {

using app::DiffLine;
using Kind = app::DiffLine::Kind;

// Lines are compared as multisets: order does not count, added lines come before removed ones,
// each carries a "+ " or "- " prefix, and Unicode-equivalent spellings count as the same line.
TEST(HistoryDiff, ComparesLinesAsSets)
{
    struct Case {
        const char* name;
        std::string old;
        std::string current;
        std::vector<DiffLine> expected;
    };
    const DiffLine same{Kind::same, "This version and the current one have the same text."};
    const std::vector<Case> cases{
        {"a line added", "a", "a\nb", {{Kind::added, "+ b"}}},
        {"a line taken away", "a\nb", "a", {{Kind::removed, "- b"}}},
        {"additions come first", "x", "y", {{Kind::added, "+ y"}, {Kind::removed, "- x"}}},
        {"moved lines show nothing", "a\nb", "b\na", {same}},
        {"the version's trailing empty line", "a\n", "a", {{Kind::removed, "- "}}},
        {"equal texts", "same\ntext", "same\ntext", {same}},
        {"canonically equal lines", "caf\u00E9", "cafe\u0301", {same}},
        {"repeated lines once per occurrence",
         "a",
         "b\nb",
         {{Kind::added, "+ b"}, {Kind::added, "+ b"}, {Kind::removed, "- a"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::historyDiff(c.old, c.current), c.expected) << c.name;
    }
}

TEST(HistoryDiff, DatesShowMonthDayAndTimeInTheLocalesOrder)
{
    const core::Date date = core::Date{} + std::chrono::seconds(1'741'183'629); // 2025-03-05 14:07:09 UTC
    // The en_US pattern puts a narrow no-break space (U+202F) between the time and PM.
    EXPECT_EQ(app::versionDateText(date, "en_US", "UTC"), "Mar 5, 2:07\u202FPM");
    EXPECT_EQ(app::versionDateText(date, "de_DE", "UTC"), "5. M\u00E4rz, 14:07");
    // The C locale of a bare session: a 24-hour clock, as the editor's own
    // times (Qt's C locale) and the log show it.
    EXPECT_EQ(app::versionDateText(date, app::LocaleFormat::icuLocaleName("C.UTF-8"), "UTC"), "Mar 5, 14:07");
}

class VersionHistoryTest : public SheetTest {
protected:
    // A snippet saved three times: versions "first", then "second".
    VersionHistoryTest()
    {
        auto snippet = makeSnippet("Old label", "sig", "first");
        snippet.rare().expansionCount = 3;
        groupID = addGroup("Work", 1, {snippet});
        id = snippet.id;
        edit([](core::Snippet& s) { s.content = "second"; });
        edit([](core::Snippet& s) {
            s.content = "third";
            s.label = "New label";
        });
    }

    void edit(const std::function<void(core::Snippet&)>& change)
    {
        // Each edit moves the clock five minutes on, so every update is later than the one before
        // it and the text it replaces is kept as a version.
        clock.advance(std::chrono::minutes(5));
        auto stored = *store.snippet(id);
        change(stored);
        store.update(stored, clock.now());
    }

    core::Uuid groupID;
    core::Uuid id;
};

TEST_F(VersionHistoryTest, OpensOnTheNewestVersion)
{
    // `open` must run before the versions or the loaded text can be read.
    app::VersionHistoryState state(services(), id);
    state.open();
    ASSERT_EQ(state.versions().size(), 2u);
    // Index 0 is the newest version, "second", and the diff compares it with the current "third".
    EXPECT_EQ(state.selected(), 0u);
    ASSERT_TRUE(state.loaded());
    EXPECT_EQ(state.loaded()->content, "second");
    EXPECT_EQ(state.snippetName(), "New label");
    EXPECT_EQ(state.diff(), (std::vector<DiffLine>{{Kind::added, "+ third"}, {Kind::removed, "- second"}}));
    state.pick(1);
    EXPECT_EQ(state.loaded()->content, "first");
}

TEST_F(VersionHistoryTest, RestoreKeepsIdentityAndUseAndRecordsTheFormerName)
{
    // The use count is raised from the 3 saved in the versions to 7 and given a last-use time, to
    // show that a restore keeps these from the current snippet.
    auto stored = *store.snippet(id);
    stored.rare().expansionCount = 7;
    stored.rare().lastExpandedAt = clock.now();
    store.update(stored, clock.now());

    const auto sig = *store.snippet(id);
    model->select(id, false, false);
    app::VersionHistoryState state(services(), id);
    state.open();
    state.pick(1);
    clock.advance(std::chrono::minutes(5));
    // The rebuild count is taken just before restoring, so exactly one rebuild must follow the
    // restore.
    const int rebuilds = link.rebuilds;
    ASSERT_TRUE(state.restore());

    const auto restored = *store.snippet(id);
    EXPECT_EQ(restored.content, "first");
    // The label is restored along with the content, yet the log message names the snippet by the
    // label it had just before, "New label".
    EXPECT_EQ(restored.label, "Old label");
    EXPECT_EQ(restored.expansionCount(), 7);
    // Use is kept from the current snippet: the count is 7 rather than the version's 3, and the
    // last-use time stays the same.
    EXPECT_EQ(restored.lastExpandedAt(), sig.lastExpandedAt());
    EXPECT_EQ(restored.modifiedAt, clock.now());
    EXPECT_EQ(link.rebuilds, rebuilds + 1);
    EXPECT_EQ(messages().back(), "restored a version of New label");
    // The editor shows exactly what the store holds, so a later commit
    // writes nothing again.
    ASSERT_TRUE(model->draft());
    EXPECT_EQ(*model->draft(), restored);
    // The replaced text became the newest version.
    app::VersionHistoryState again(services(), id);
    again.open();
    ASSERT_EQ(again.versions().size(), 3u);
    // The restore itself saved the replaced "third" as a version, so there are now three, with
    // "third" the newest.
    EXPECT_EQ(again.loaded()->content, "third");
}

TEST_F(VersionHistoryTest, AnUnreadableVersionLeavesNothingToRestore)
{
    app::VersionHistoryState state(services(), id);
    state.open();
    // Truncating the newest version's file and writing broken JSON into it makes it unreadable.
    std::ofstream(state.versions()[0].file, std::ios::trunc) << "{ not json";
    state.pick(0);
    EXPECT_EQ(state.selected(), 0u);
    EXPECT_FALSE(state.loaded());
    EXPECT_FALSE(state.canRestore());
    // A version that cannot be read diffs as empty text: the current "third" shows as added, and
    // one empty line shows as removed.
    EXPECT_EQ(state.diff(), (std::vector<DiffLine>{{Kind::added, "+ third"}, {Kind::removed, "- "}}));
    EXPECT_FALSE(state.restore());
    // A failed restore leaves the stored content as it was.
    EXPECT_EQ(store.snippet(id)->content, "third");
}

TEST_F(VersionHistoryTest, ASnippetWithoutVersionsOrGoneHasNothingToRestore)
{
    auto fresh = makeSnippet("Fresh", "fr", "new");
    // Added directly and never updated, the fresh snippet has no versions.
    store.add(fresh, groupID);
    app::VersionHistoryState none(services(), fresh.id);
    none.open();
    EXPECT_TRUE(none.versions().empty());
    EXPECT_FALSE(none.canRestore());

    app::VersionHistoryState state(services(), id);
    state.open();
    // The snippet is removed after the state opened, so the name falls back to "This snippet" and
    // the restore fails without bringing the snippet back.
    store.removeSnippets({id});
    EXPECT_EQ(state.snippetName(), "This snippet");
    EXPECT_FALSE(state.restore());
    EXPECT_FALSE(store.snippet(id));
}

} // namespace
} // namespace typlark::test
