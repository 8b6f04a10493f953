// SPDX-License-Identifier: GPL-3.0-or-later
#include "SheetFixture.h"

#include "app/editor/sheets/ConflictSheetTexts.h"

namespace typlark::test {
namespace {

using Kind = matcher::ConflictCluster::Kind;
using app::MemberControl;

// Built by a function: GCC 12 warns on aggregates of vectors in a braced table.
matcher::ConflictCluster cluster(Kind kind, std::vector<core::Uuid> members, std::optional<core::Uuid> culprit)
{
    // The cluster is default-built and then filled one field at a time, so any field not set here
    // keeps its default.
    matcher::ConflictCluster made;
    made.kind = kind;
    made.members = std::move(members);
    made.culprit = culprit;
    return made;
}

// Every test here runs with the one-character global prefix ";", which is why the expected titles
// read ";sig" and ";d".
class ConflictTextsTest : public SheetTest {
protected:
    ConflictTextsTest()
    {
        // assign(): GCC 12 warns wrongly on a short literal here.
        store.editSettings([](core::Settings& s) { s.globalPrefix.assign(1, ';'); });
    }
};

TEST_F(ConflictTextsTest, TitlesUseTheFirstMemberThatResolves)
{
    const auto sig = makeSnippet("Sig", "sig");
    const auto d = makeSnippet("Date", "d");
    addGroup("Work", 1, {sig, d});
    // A random id that no stored snippet carries, so it does not resolve in the store.
    const auto gone = core::Uuid::random();
    // The title skips members that do not resolve. Here gone comes first and sig second, so the
    // title is built from sig's abbreviation with the prefix in front.
    EXPECT_EQ(app::conflictTitle(cluster(Kind::sameTrigger, {gone, sig.id}, std::nullopt), store),
              ";sig is used more than once");
    // In a shadowed cluster the title takes the same first resolving member, d, and uses the
    // shadowed wording instead of "used more than once".
    EXPECT_EQ(app::conflictTitle(cluster(Kind::shadowed, {d.id, sig.id}, d.id), store),
              ";d expands before anything longer can be typed");
    // When no member resolves, the title shows "?" with no prefix.
    EXPECT_EQ(app::conflictTitle(cluster(Kind::sameTrigger, {gone}, std::nullopt), store), "? is used more than once");
}

TEST_F(ConflictTextsTest, ExplanationsNameTheCulpritOrTheShortOne)
{
    const auto d = makeSnippet("Today", "d");
    addGroup("Work", 1, {d});
    // The same-trigger explanation is a fixed text that names no member.
    EXPECT_EQ(app::conflictExplanation(cluster(Kind::sameTrigger, {d.id}, std::nullopt), store),
              "Typlark expands whichever of these it reaches first, so the rest never fire. Keep one and the others "
              "get a number added to their abbreviation.");
    const std::string rest = " fires the moment it is typed, so you can never finish typing the longer abbreviations "
                             "below it. Making it wait for an expansion key frees them.";
    // A shadowed cluster whose culprit resolves names that snippet by its label, "Today", not by
    // its abbreviation.
    EXPECT_EQ(app::conflictExplanation(cluster(Kind::shadowed, {d.id}, d.id), store), "Today" + rest);
    // A culprit id that matches no snippet, and a missing culprit on the next line, both fall back
    // to "the short one".
    EXPECT_EQ(app::conflictExplanation(cluster(Kind::shadowed, {d.id}, core::Uuid::random()), store),
              "the short one" + rest);
    EXPECT_EQ(app::conflictExplanation(cluster(Kind::shadowed, {d.id}, std::nullopt), store), "the short one" + rest);
}

TEST_F(ConflictTextsTest, SummaryCountsConflictsAndSnippets)
{
    // Zero conflicts gives a sentence of its own rather than "0 conflicts across 0 snippets".
    EXPECT_EQ(app::conflictSummary(0, 0), "Every abbreviation in your library is reachable.");
    // One conflict reads in the singular and two in the plural. The snippet count is plural in
    // both cases shown.
    EXPECT_EQ(app::conflictSummary(1, 2),
              "1 conflict across 2 snippets. Until each is settled, some of these never fire.");
    EXPECT_EQ(app::conflictSummary(2, 5),
              "2 conflicts across 5 snippets. Until each is settled, some of these never fire.");
}

TEST_F(ConflictTextsTest, EachMemberGetsTheFixItsClusterAllows)
{
    // The three same-trigger snippets differ only in content: two lines, empty, and spaces only.
    // The preview checks further down rely on this.
    const auto a = makeSnippet("A", "sig", "Best\nregards");
    const auto b = makeSnippet("B", "sig", "");
    const auto c = makeSnippet("C", "sig", "  ");
    const auto culprit = makeSnippet("D", "d");
    const auto longer = makeSnippet("Date", "date");
    addGroup("Work", 1, {a, b, c, culprit, longer});
    auto packed = makeSnippet("Packed", "sig");
    auto packCulprit = makeSnippet("Pd", "d");
    // The trailing true makes "Pack" a pack group. Its two snippets drive the pack cases in the
    // table below.
    addGroup("Pack", 2, {packed, packCulprit}, true);

    struct Case {
        const char* name;
        matcher::ConflictCluster cluster;
        std::vector<MemberControl> controls;
    };
    // Each case lists the expected control for every row, in the order of the cluster's members.
    const std::vector<Case> cases{
        {"same trigger",
         cluster(Kind::sameTrigger, {a.id, b.id, c.id}, std::nullopt),
         {MemberControl::keepThisOne, MemberControl::keepThisOne, MemberControl::keepThisOne}},
        {"same trigger with a pack's snippet",
         cluster(Kind::sameTrigger, {a.id, packed.id}, std::nullopt),
         {MemberControl::keepDisabled, MemberControl::keepThisOne}},
        {"shadowed",
         cluster(Kind::shadowed, {culprit.id, longer.id}, culprit.id),
         {MemberControl::makeItWait, MemberControl::blocked}},
        {"shadowed without culprit",
         cluster(Kind::shadowed, {culprit.id, longer.id}, std::nullopt),
         {MemberControl::blocked, MemberControl::blocked}},
        {"a pack's culprit",
         cluster(Kind::shadowed, {packCulprit.id, longer.id}, packCulprit.id),
         {MemberControl::inPack, MemberControl::blocked}},
        {"a member that has gone",
         cluster(Kind::sameTrigger, {core::Uuid::random(), a.id}, std::nullopt),
         {MemberControl::keepThisOne}},
    };
    // Only the control of each returned row is collected. A member that no longer resolves yields
    // no row, so the last case expects just one control.
    for (const auto& c : cases) {
        std::vector<MemberControl> controls;
        for (const auto& row : app::conflictMemberRows(c.cluster, store)) {
            controls.push_back(row.control);
        }
        EXPECT_EQ(controls, c.controls) << c.name;
    }

    const auto rows = app::conflictMemberRows(cluster(Kind::sameTrigger, {a.id, b.id, c.id}, std::nullopt), store);
    // The tooltip counts the members other than the one kept: three members minus one gives "The
    // other 2".
    EXPECT_EQ(rows[0].tooltip, "The other 2 get a number added to their abbreviation");
    // The preview is the first line of the content. Empty content and content of only spaces both
    // read "No content".
    EXPECT_EQ(rows[0].preview, "Best");
    EXPECT_EQ(rows[1].preview, "No content");
    EXPECT_EQ(rows[2].preview, "No content");
    EXPECT_EQ(rows[0].groupName, "Work");
    const auto packRows = app::conflictMemberRows(cluster(Kind::sameTrigger, {a.id, packed.id}, std::nullopt), store);
    // When a pack's snippet shares the trigger, the user's own snippet gets keepDisabled and a
    // tooltip explaining why, in place of the numbering text.
    EXPECT_EQ(packRows[0].tooltip,
              "A pack's snippets keep their abbreviations. Keep the pack's one, or copy the pack "
              "into a group of your own.");
}

TEST_F(ConflictTextsTest, KeepThisOneNumbersTheOthersWithTheNextFreeNumbersInAnyCase)
{
    const auto a = makeSnippet("A", "sig");
    auto b = makeSnippet("B", "sig");
    // Tag "Duplicate" is given to b so the test can check that it is removed after numbering while
    // "work" stays.
    b.rare().tags = {"Duplicate", "work"};
    const auto c = makeSnippet("C", "SIG");
    // "SIG2" already exists, so number 2 is taken even though its case differs from "sig".
    addGroup("Work", 1, {a, b, c, makeSnippet("Taken", "SIG2")});
    // a is kept and b and c are numbered in member order. Free numbers are compared without regard
    // to case and start above the taken 2: b gets 3, c gets 4.
    model->keepOnly(a.id, cluster(Kind::sameTrigger, {a.id, b.id, c.id}, std::nullopt));
    EXPECT_EQ(store.snippet(a.id)->abbreviation, "sig");
    EXPECT_EQ(store.snippet(b.id)->abbreviation, "sig3");
    EXPECT_EQ(store.snippet(b.id)->tags(), (std::vector<std::string>{"work"}));
    // Each renamed snippet keeps its own case; only the number is appended.
    EXPECT_EQ(store.snippet(c.id)->abbreviation, "SIG4");
    // The log line counts all members of the cluster, including the kept one.
    EXPECT_EQ(messages().back(), "conflict resolved: kept one of 3 on the same trigger");
}

} // namespace
} // namespace typlark::test
