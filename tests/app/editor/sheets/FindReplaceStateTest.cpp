// SPDX-License-Identifier: GPL-3.0-or-later
#include "SheetFixture.h"

#include "app/editor/sheets/FindReplaceState.h"

#include <thread>

#include "../../../core/SlowPattern.h"

namespace typlark::test {
namespace {

using app::FindReplaceState;

// A text of n characters "c0" … counting in letters, so a window shows
// where it starts and ends: character i is the letter 'a' + i % 26.
std::string letters(std::size_t n)
{
    // Character i is 'a' + i % 26, so a window's ends can be read off the letters.
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += static_cast<char>('a' + i % 26);
    }
    return out;
}

TEST(FindReplaceExcerpt, WindowsTheFirstOccurrence)
{
    struct Case {
        const char* name;
        std::string text;
        std::string needle;
        std::string expected;
    };
    // 200 characters with NEEDL at index 100.
    const std::string text200 = letters(100) + "NEEDL" + letters(95);
    const std::string early = letters(30) + "NEEDL" + letters(165);
    const std::string late = letters(150) + "NEEDL" + letters(20);
    // The window keeps up to 40 characters before the needle and 60 after: 60 + 105 covers 40, the
    // 5-character needle and 60 in the first case. Near the start it begins at 0, 30 + 5 + 60 =
    // 95. Near the end it runs from 150 - 40 = 110 to the end. With no usable needle the first 120
    // characters are kept. An ellipsis marks only a side that was cut.
    const std::vector<Case> cases{
        {"both edges cut", text200, "NEEDL", "\u2026 " + text200.substr(60, 105) + " \u2026"},
        {"near the start", early, "NEEDL", early.substr(0, 95) + " \u2026"},
        {"near the end", late, "NEEDL", "\u2026 " + late.substr(110)},
        {"empty needle", text200, "", text200.substr(0, 120)},
        {"needle absent", text200, "needl", text200.substr(0, 120)},
        {"short text", "one\ntwo", "", "one two"},
        {"line feeds read as spaces", "a\nNEEDL\nb", "NEEDL", "a NEEDL b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindReplaceState::excerpt(c.text, c.needle), c.expected) << c.name;
    }
}

TEST(FindReplaceExcerpt, CountsUserPerceivedCharacters)
{
    // 45 characters before the needle, two of them an emoji and an e with a
    // combining accent: the window starts after the first five.
    const std::string emoji = "\U0001F600";
    const std::string accented = "e\u0301";
    // 45 user-perceived characters but more bytes, since the emoji and the accented e each take
    // several.
    const std::string before = emoji + accented + "xyz" + std::string(40, '.');
    const std::string excerpt = FindReplaceState::excerpt(before + "NEEDL", "NEEDL");
    // The 40 characters kept before the needle are the dots. The emoji, the accented e and "xyz",
    // five characters, are cut.
    EXPECT_EQ(excerpt, "\u2026 " + std::string(40, '.') + "NEEDL");

    // 38 dots, the emoji and the accented e make exactly 40 characters, so nothing is cut and no
    // ellipsis is added.
    const std::string lead = std::string(38, '.') + emoji + accented;
    EXPECT_EQ(FindReplaceState::excerpt(lead + "NEEDL", "NEEDL"), lead + "NEEDL");

    // The fallback keeps 120 characters, not bytes.
    std::string many;
    for (int i = 0; i < 130; ++i) {
        many += emoji;
    }
    std::string first120;
    for (int i = 0; i < 120; ++i) {
        first120 += emoji;
    }
    // The 130-emoji text is cut to 120 emoji, counted as characters, with no ellipsis.
    EXPECT_EQ(FindReplaceState::excerpt(many, ""), first120);
}

class FindReplaceStateTest : public SheetTest {
protected:
    FindReplaceStateTest()
        : state(services())
    {
    }

    // Starts from the state's current query, so the group and options stay as they are and only
    // the two texts change.
    core::FindReplaceQuery query(std::string find, std::string replace = {})
    {
        core::FindReplaceQuery q = state.query();
        q.find = std::move(find);
        q.replace = std::move(replace);
        return q;
    }

    // Until the search of the last query has given its hits (a long one
    // answers through the scheduler).
    void settle(FindReplaceState& of)
    {
        // Polls for up to 60 s, running pending scheduler tasks every 2 ms. Unlike the widget
        // fixture, no Qt events are processed.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (of.searching() && std::chrono::steady_clock::now() < until) {
            scheduler.runPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_FALSE(of.searching());
    }
    void settle() { settle(state); }

    FindReplaceState state;
};

TEST_F(FindReplaceStateTest, OpensInTheSidebarsGroupAskingForText)
{
    const auto work = addGroup("Work", 1, {makeSnippet("Sig", "sig", "hello")});
    addGroup("Home", 2, {makeSnippet("Addr", "addr", "hello")});
    model->setGroupID(work);
    // open() takes the sidebar's group and, with no text yet, gives no hits.
    state.open();
    settle();
    EXPECT_EQ(state.query().groupID, work);
    EXPECT_TRUE(state.hits().empty());
    EXPECT_EQ(state.emptyMessage(), "Type something to find.");
    EXPECT_FALSE(state.emptyIsWarning());
    EXPECT_EQ(state.summary(), " ");
    state.setQuery(query("hello"));
    settle();
    ASSERT_EQ(state.hits().size(), 1u);
    // Home also contains "hello", but only the chosen group, Work, is searched.
    EXPECT_EQ(state.hits()[0].groupName, "Work");
}

TEST_F(FindReplaceStateTest, ReplacesTheTickedFieldsAndSaysHowMany)
{
    auto snippet = makeSnippet("Greeting hello", "hi", "hello and hello again");
    const auto groupID = addGroup("Work", 1, {snippet});
    state.open();
    settle();
    auto q = query("hello", "howdy");
    // Labels are searched too, so the label and the content each give a hit.
    q.searchLabels = true;
    state.setQuery(q);
    settle();
    ASSERT_EQ(state.hits().size(), 2u);
    EXPECT_EQ(state.hits()[0].field, core::FindReplaceHit::Field::content);
    // The content hit comes first and counts its two occurrences; the label hit adds one more,
    // giving 3 replacements.
    EXPECT_EQ(state.hits()[0].count, 2);
    EXPECT_EQ(state.hits()[1].field, core::FindReplaceHit::Field::label);
    EXPECT_EQ(state.summary(), "2 of 2 chosen");
    EXPECT_EQ(state.replaceTitle(), "Replace 2");
    EXPECT_FALSE(state.replacedAny());

    // Applying is expected to cause exactly one rebuild, counted on the link.
    const int rebuilds = link.rebuilds;
    state.apply();
    settle();
    EXPECT_EQ(state.appliedText(), "3 replacements made.");
    // Nothing was skipped, so there is no left-alone text.
    EXPECT_FALSE(state.leftAloneText());
    EXPECT_TRUE(state.replacedAny());
    EXPECT_EQ(link.rebuilds, rebuilds + 1);
    EXPECT_EQ(messages().back(), "find and replace: 3 replacement(s) in 2 field(s)");
    const auto stored = store.snippet(snippet.id);
    EXPECT_EQ(stored->content, "howdy and howdy again");
    EXPECT_EQ(stored->label, "Greeting howdy");
    // The search ran again and found nothing left.
    EXPECT_TRUE(state.hits().empty());
    EXPECT_EQ(state.emptyMessage(), "Nothing matches.");
    (void)groupID;
}

TEST_F(FindReplaceStateTest, OneReplacementReadsInTheSingular)
{
    addGroup("Work", 1, {makeSnippet("Sig", "sig", "Typlark rocks")});
    state.open();
    settle();
    state.setQuery(query("Typlark", "Larkspur"));
    settle();
    state.apply();
    settle();
    EXPECT_EQ(state.appliedText(), "1 replacement made.");
    EXPECT_EQ(messages().back(), "find and replace: 1 replacement(s) in 1 field(s)");
    // Any change of the query takes the count away; "Done" stays.
    state.setQuery(query("Larkspur", "Typlark"));
    settle();
    // Any query change clears the applied count, while replacedAny stays true.
    EXPECT_FALSE(state.appliedText());
    EXPECT_TRUE(state.replacedAny());
}

TEST_F(FindReplaceStateTest, AChangedQueryTicksEveryHitAgain)
{
    addGroup("Work", 1,
             {makeSnippet("A", "a", "hello"), makeSnippet("B", "b", "hello"), makeSnippet("C", "c", "hello")});
    state.open();
    settle();
    state.setQuery(query("hello", "x"));
    settle();
    // Unticks the second of the three hits.
    state.setChosen(1, false);
    EXPECT_EQ(state.summary(), "2 of 3 chosen");
    EXPECT_EQ(state.replaceTitle(), "Replace 2");
    // Only the replacement text changes, yet that alone ticks every hit again.
    state.setQuery(query("hello", "xy"));
    settle();
    EXPECT_EQ(state.summary(), "3 of 3 chosen");
    EXPECT_TRUE(state.isChosen(1));
}

TEST_F(FindReplaceStateTest, AnUntickedHitIsLeftAsItIs)
{
    const auto a = makeSnippet("A", "a", "hello");
    const auto b = makeSnippet("B", "b", "hello");
    addGroup("Work", 1, {a, b});
    state.open();
    settle();
    state.setQuery(query("hello", "bye"));
    settle();
    // Unticks a, the first hit.
    state.setChosen(0, false);
    state.apply();
    settle();
    EXPECT_EQ(store.snippet(a.id)->content, "hello");
    EXPECT_EQ(store.snippet(b.id)->content, "bye");
    EXPECT_EQ(messages().back(), "find and replace: 1 replacement(s) in 1 field(s)");
}

TEST_F(FindReplaceStateTest, PatternsThatCannotBeSearchedSayWhy)
{
    // A content paired with the pattern "(a+)+$" set further down.
    addGroup("Work", 1, {makeSnippet("A", "a", std::string(28, 'a') + "b")});
    state.open();
    settle();
    auto q = query("(");
    q.regex = true;
    state.setQuery(q);
    settle();
    EXPECT_TRUE(state.hits().empty());
    EXPECT_EQ(state.emptyMessage(), "That is not a valid regular expression.");
    EXPECT_TRUE(state.emptyIsWarning());
    // With a bad pattern the summary is the single space and the button shows 0.
    EXPECT_EQ(state.summary(), " ");
    EXPECT_EQ(state.replaceTitle(), "Replace 0");

    q.find = "(a+)+$";
    state.setQuery(q);
    settle();
    EXPECT_TRUE(state.hits().empty());
    EXPECT_EQ(state.emptyMessage(), "That pattern takes too long to search.");
    EXPECT_TRUE(state.emptyIsWarning());

    // An empty pattern asks for text, in the muted colour.
    q.find.clear();
    state.setQuery(q);
    settle();
    EXPECT_EQ(state.emptyMessage(), "Type something to find.");
    EXPECT_FALSE(state.emptyIsWarning());
}

TEST_F(FindReplaceStateTest, AFieldChangedSinceTheSearchIsLeftAloneAndReported)
{
    const auto a = makeSnippet("A", "a", "hello there");
    const auto b = makeSnippet("B", "b", "hello you");
    addGroup("Work", 1, {a, b});
    state.open();
    settle();
    state.setQuery(query("hello", "bye"));
    settle();
    // Someone (sync, another window) edits the first field meanwhile.
    auto changed = *store.snippet(a.id);
    changed.content = "hello there, friend";
    store.update(changed, clock.now());

    state.apply();
    settle();
    // a differs from what was searched, so it is skipped. b still matches and is replaced.
    EXPECT_EQ(store.snippet(a.id)->content, "hello there, friend");
    EXPECT_EQ(store.snippet(b.id)->content, "bye you");
    EXPECT_EQ(state.appliedText(), "1 replacement made.");
    // The skipped field is reported in its own sentence, apart from the replaced count.
    EXPECT_EQ(state.leftAloneText(), "1 field had changed and was left as it is.");
    EXPECT_EQ(messages().back(), "find and replace: 1 replacement(s) in 1 field(s)");
    // The new search finds the edited field again.
    ASSERT_EQ(state.hits().size(), 1u);
    // The new search finds "hello" in a's edited text.
    EXPECT_EQ(state.hits()[0].snippetID, a.id);
}

TEST_F(FindReplaceStateTest, OpeningWritesTheEditorsPendingEditBeforeTheFirstSearch)
{
    const auto sig = makeSnippet("Sig", "sig", "Regards");
    addGroup("Work", 1, {sig});
    // Selecting and editing leaves an edit in the model that the store has not seen yet.
    model->select(sig.id, false, false);
    model->edit([](core::Snippet& s) { s.content = "Typlark regards"; });
    ASSERT_TRUE(model->pending());

    // open() writes the pending edit to the store first, so the search sees "Typlark regards".
    state.open();
    settle();
    EXPECT_FALSE(model->pending());
    state.setQuery(query("Typlark", "Larkspur"));
    settle();
    ASSERT_EQ(state.hits().size(), 1u);
    state.apply();
    settle();
    EXPECT_EQ(store.snippet(sig.id)->content, "Larkspur regards");
    // The editor shows the replaced text, and a later commit keeps it.
    ASSERT_TRUE(model->draft());
    EXPECT_EQ(model->draft()->content, "Larkspur regards");
    model->commit();
    EXPECT_EQ(store.snippet(sig.id)->content, "Larkspur regards");
}

TEST_F(FindReplaceStateTest, ReadOnlyPackGroupsAreNeverSearched)
{
    auto packSnippet = makeSnippet("Today", "today", "hello");
    // The trailing true makes "Dates" a pack group. Even when the sidebar shows that group, it is
    // not searched.
    const auto pack = addGroup("Dates", 1, {packSnippet}, true);
    model->setGroupID(pack);
    state.open();
    settle();
    state.setQuery(query("hello"));
    settle();
    EXPECT_TRUE(state.hits().empty());
    EXPECT_EQ(state.emptyMessage(), "Nothing matches.");
}

} // namespace
} // namespace typlark::test

namespace typlark::test {
namespace {

// 400 fields, each searched within its own limit, together take far longer
// than a search may: the sheet's thread is not held, the search stops at
// its budget with the sentence, and an answer to a query since replaced is
// dropped.
TEST_F(FindReplaceStateTest, ALongSearchRunsOffTheSheetsThreadAndEndsAtItsBudget)
{
    const std::size_t run = longestSearchableRun();
    std::vector<core::Snippet> slow;
    for (int i = 0; i < 400; ++i) {
        slow.push_back(makeSnippet(std::string("S").append(std::to_string(i)),
                                   std::string("s").append(std::to_string(i)), std::string(run, 'a') + "b"));
    }
    // One fast snippet that a later, simple query can find.
    slow.push_back(makeSnippet("Hello", "h", "hello"));
    addGroup("Slow", 1, slow);
    // This state gets a search budget of 300 ms in place of the fixture's default state.
    FindReplaceState budgeted(services(), {std::chrono::milliseconds(300)});
    int arrived = 0;
    // Counts how often results reach the state.
    budgeted.resultsArrived = [&] { ++arrived; };
    budgeted.open();
    settle(budgeted);
    auto q = budgeted.query();
    q.find = slowPattern().find;
    q.regex = true;

    budgeted.setQuery(q);
    // setQuery returns while the search is still running.
    EXPECT_TRUE(budgeted.searching()) << "the search was waited for";
    EXPECT_EQ(budgeted.emptyMessage(), "Searching\u2026");
    EXPECT_FALSE(budgeted.emptyIsWarning());
    // Nothing is chosen while the search runs.
    EXPECT_EQ(budgeted.chosenCount(), 0u);
    settle(budgeted);
    // The slow search delivers exactly one answer, with no hits and the warning.
    EXPECT_EQ(arrived, 1);
    EXPECT_TRUE(budgeted.hits().empty());
    EXPECT_EQ(budgeted.emptyMessage(), "That pattern takes too long to search.");
    EXPECT_TRUE(budgeted.emptyIsWarning());

    // Typed on before the long search ended: only the latest query answers.
    q.find = "(a+)+$|zz";
    // A slow query is set and then replaced before it ends.
    budgeted.setQuery(q);
    ASSERT_TRUE(budgeted.searching());
    q.find = "hel+o";
    budgeted.setQuery(q);
    settle(budgeted);
    // Only the latest query, "hel+o", answers, with the one "hello" snippet.
    ASSERT_EQ(budgeted.hits().size(), 1u);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits until every background search has ended, including the replaced one, without running
    // the scheduler.
    while (budgeted.searchesRunning() > 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(budgeted.searchesRunning(), 0u);
    // Running the replaced search's queued answer changes neither the hits nor the problem, so
    // that answer is dropped.
    scheduler.runPending(); // the dropped search's answer
    EXPECT_EQ(budgeted.hits().size(), 1u);
    EXPECT_FALSE(budgeted.problem().has_value());
}

} // namespace
} // namespace typlark::test
