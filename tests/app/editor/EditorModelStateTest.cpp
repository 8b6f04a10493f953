// SPDX-License-Identifier: GPL-3.0-or-later
// The editor model's list, search, selection rules, first selection, new
// groups and snippets, conflict texts and the keep-one fix.
#include "EditorFixture.h"

#include <functional>

#include "app/editor/ConflictTexts.h"
#include "app/editor/SearchText.h"

namespace typlark::test {
namespace {

using app::EditorModel;

// -- The search filter -----------------------------------------------------------

class EditorSearch : public EditorTest {
protected:
    // No group is chosen, so the list holds every snippet. "Notes only" has "sig SIG" only in its
    // notes, to show that notes are never searched. Ärger and ÉCOLE test non-ASCII case folding.
    void SetUp() override
    {
        auto address = makeSnippet("Home address", "addr", "1 Main St");
        auto greeting = makeSnippet("Greeting", "sig", "Hello there");
        auto closing = makeSnippet("Closing", "bye", "Regards");
        closing.rare().tags = {"Work", "Signatures"};
        auto notes = makeSnippet("Notes only", "nn", "x");
        notes.rare().notes = "sig SIG";
        auto french = makeSnippet("Ärger", "ae", "ÉCOLE");
        addGroup("Main", 1, {address, greeting, closing, notes, french});
    }
};

TEST_F(EditorSearch, FiltersLabelAbbreviationContentAndTagsButNeverNotes)
{
    struct Case {
        std::string search;
        std::set<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"", {"Home address", "Greeting", "Closing", "Notes only", "Ärger"}},
        // Not trimmed: only snippets with a space somewhere.
        {" ", {"Home address", "Greeting", "Notes only"}},
        // The abbreviation "sig" and the tag "Signatures"; the notes never.
        {"SIG", {"Greeting", "Closing"}},
        // Non-ASCII lower-casing on both sides.
        {"école", {"Ärger"}},
        {"ÄRG", {"Ärger"}},
        {"regards", {"Closing"}},
        {"nothing like it", {}},
    };
    // Labels are compared as sets, so the list's sort order plays no part.
    for (const auto& c : cases) {
        model->setSearch(c.search);
        const auto labels = listLabels();
        EXPECT_EQ(std::set<std::string>(labels.begin(), labels.end()), c.expected) << "search \"" << c.search << "\"";
    }
}

// The queries alternate between growing and shrinking. The expected set uses the static matches
// over all snippets, which holds because no group is chosen.
TEST_F(EditorSearch, NarrowingAndWideningAQueryGiveTheSameListsAsTypingThemFresh)
{
    // The model reuses the last result when a query only grows; shrinking it
    // must look at the whole group again.
    for (const std::string search : {"e", "er", "ere", "er", "", "re", "r"}) {
        model->setSearch(search);
        std::set<std::string> expected;
        for (const auto& snippet : store.allSnippets()) {
            if (EditorModel::matches(snippet, search)) {
                expected.insert(snippet.label);
            }
        }
        const auto labels = listLabels();
        EXPECT_EQ(std::set<std::string>(labels.begin(), labels.end()), expected) << search;
    }
}

TEST_F(EditorSearch, TheListFollowsEditsMadeInTheStore)
{
    // "sig" first matches Greeting by its abbreviation and Closing by its tag "Signatures".
    model->setSearch("sig");
    ASSERT_EQ(listLabels().size(), 2u);
    auto found = store.allSnippets();
    auto address = *std::find_if(found.begin(), found.end(), [](const auto& s) { return s.label == "Home address"; });
    // New content containing "Sig" makes Home address match. The list has to pick this up from the
    // store change, without another setSearch.
    address.content = "Signed, sealed";
    store.update(address, clock.now());
    const auto labels = listLabels();
    EXPECT_EQ(std::set<std::string>(labels.begin(), labels.end()),
              (std::set<std::string>{"Home address", "Greeting", "Closing"}));
}

TEST(EditorSearchMatches, IsTheStaticFilter)
{
    // matches is static, so a snippet can be tested without a model. An empty query matches
    // everything.
    auto snippet = makeSnippet("Label", "abc", "Content");
    snippet.rare().notes = "hidden";
    EXPECT_TRUE(EditorModel::matches(snippet, "LAB"));
    EXPECT_TRUE(EditorModel::matches(snippet, ""));
    EXPECT_FALSE(EditorModel::matches(snippet, "hidden"));
}

TEST(EditorSearchMatches, NeverAcrossTwoFields)
{
    // Each field, and each tag, is searched on its own. "kpri" straddles the end of "Work" and the
    // start of "Private", so it has to fail.
    auto snippet = makeSnippet("Home", "addr", "Main St");
    snippet.rare().tags = {"Work", "Private"};
    EXPECT_TRUE(EditorModel::matches(snippet, "home"));
    EXPECT_TRUE(EditorModel::matches(snippet, "ADDR"));
    EXPECT_TRUE(EditorModel::matches(snippet, "private"));
    for (const std::string_view across : {"homeaddr", "home addr", "addrmain", "stwork", "workprivate", "kpri"}) {
        EXPECT_FALSE(EditorModel::matches(snippet, across)) << across;
    }
}

TEST(EditorSearchMatches, FindsAQueryAtEveryPositionOfALongText)
{
    // The search looks at many positions at once: a query at any offset,
    // of any length, across any block boundary, is found exactly when a
    // plain search finds it, and a near miss (last byte different) never.
    std::string filler;
    // The filler cycles through a 26-character pattern, which is exactly the literal's length,
    // until it is at least 300 characters long. The pattern holds no digits and no 'z'.
    for (int i = 0; filler.size() < 300; ++i) {
        filler += "abcdefghij klmnopq rstuvw "[i % 26];
    }
    // The lengths run 2, 5, 8 … 38. Each query is made of the digits '0' + (i*7) % 10, so length 5
    // gives "07418". Because the filler has no digits, the query occurs only where it is inserted.
    for (std::size_t length = 2; length <= 40; length += 3) {
        std::string query(length, 'x');
        for (std::size_t i = 0; i < length; ++i) {
            query[i] = static_cast<char>('0' + (i * 7) % 10);
        }
        // 'z' is not in the filler, so a near miss can only be found where plain find finds it
        // too, and find decides what is expected.
        std::string nearMiss = query;
        nearMiss.back() = 'z';
        // The query is written over the filler at every fifth offset, replacing the same number of
        // characters.
        for (std::size_t at = 0; at + length <= filler.size(); at += 5) {
            std::string text = filler;
            text.replace(at, length, query);
            EXPECT_EQ(app::SearchText::contains(text, query), true) << length << " at " << at;
            EXPECT_EQ(app::SearchText::contains(text, nearMiss), text.find(nearMiss) != std::string::npos)
                << length << " at " << at;
            // The query cut short by the end of the text.
            const std::string cut = text.substr(0, at + length - 1);
            EXPECT_EQ(app::SearchText::contains(cut, query), cut.find(query) != std::string::npos)
                << length << " cut at " << at;
        }
    }
}

// -- The list's order ------------------------------------------------------------------

TEST_F(EditorTest, TheListIsSortedByTheStoredSortOfTheSnippetColumn)
{
    // Use counts: Beta 5, alpha 9, Gamma 1. The default sort is by label without regard to case,
    // so alpha comes before Beta.
    auto a = makeSnippet("Beta");
    a.rare().expansionCount = 5;
    auto b = makeSnippet("alpha");
    b.rare().expansionCount = 9;
    auto c = makeSnippet("Gamma");
    c.rare().expansionCount = 1;
    const auto group = addGroup("G", 1, {a, b, c});
    model->setGroupID(group);
    EXPECT_EQ(listLabels(), (std::vector<std::string>{"alpha", "Beta", "Gamma"}));

    // Here false sorts by use, highest first (9, 5, 1), and true sorts by use, lowest first (1, 5,
    // 9).
    store.setSort({core::SortKey::used, false}, core::SortColumn::snippets);
    EXPECT_EQ(listLabels(), (std::vector<std::string>{"alpha", "Beta", "Gamma"}));
    store.setSort({core::SortKey::used, true}, core::SortColumn::snippets);
    EXPECT_EQ(listLabels(), (std::vector<std::string>{"Gamma", "Beta", "alpha"}));

    // A use count that moves a snippet re-sorts the list.
    store.recordExpansion(c.id, clock.now());
    store.recordExpansion(c.id, clock.now());
    EXPECT_EQ(listLabels(), (std::vector<std::string>{"Gamma", "Beta", "alpha"}));
    for (int i = 0; i < 5; ++i) {
        store.recordExpansion(c.id, clock.now());
    }
    EXPECT_EQ(listLabels(), (std::vector<std::string>{"Beta", "Gamma", "alpha"}));
}

TEST_F(EditorTest, AllSnippetsListsEveryGroupAndAMissingGroupFallsBackToIt)
{
    // With no group chosen, the list spans all groups: 2 + 1 = 3 snippets.
    addGroup("One", 1, {makeSnippet("a1"), makeSnippet("a2")});
    addGroup("Two", 2, {makeSnippet("b1")});
    EXPECT_EQ(listLabels().size(), 3u);
    // An unknown group id falls back to every snippet, and group() stays empty.
    model->setGroupID(core::Uuid::random());
    EXPECT_EQ(listLabels().size(), 3u);
    EXPECT_FALSE(model->group());
}

TEST_F(EditorTest, TheListSizeIsTheLengthOfTheListInEveryState)
{
    const auto one = addGroup("One", 1, {makeSnippet("apple"), makeSnippet("apricot"), makeSnippet("berry")});
    const auto empty = addGroup("Empty", 2);
    addGroup("Two", 3, {makeSnippet("avocado")});
    // The steps build on each other. "A search in a group" keeps the search "ap" from the step
    // before, and the group deleted in the store is the one being shown.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"All Snippets", [] {}},
        {"a group", [&] { model->setGroupID(one); }},
        {"an empty group", [&] { model->setGroupID(empty); }},
        {"a group no longer there", [&] { model->setGroupID(core::Uuid::random()); }},
        {"a search over all", [&] { model->setSearch("ap"); }},
        {"a search in a group", [&] { model->setGroupID(one); }},
        {"the search cleared", [&] { model->setSearch(""); }},
        {"a snippet added in the store", [&] { store.add(makeSnippet("cherry"), one); }},
        {"the group deleted in the store", [&] { store.removeGroup(one); }},
    };
    // listSize is asked before snippets() builds the list, so its count cannot depend on a list
    // built earlier.
    for (const auto& [name, step] : steps) {
        step();
        // Asked first, before anything has built the list.
        const std::size_t size = model->listSize();
        EXPECT_EQ(size, model->snippets().size()) << name;
    }
}

// -- Reconciling the selection --------------------------------------------------------

class EditorReconcile : public EditorTest {
protected:
    void SetUp() override
    {
        // The fixture holds apple, banana and cherry in First, plus a group with no snippets. idOf
        // searches every group by label and throws on a missing label, so a typo fails the test.
        first = addGroup("First", 1, {makeSnippet("apple"), makeSnippet("banana"), makeSnippet("cherry")});
        empty = addGroup("Empty", 2);
        model->setGroupID(first);
    }
    core::Uuid idOf(const std::string& label) const
    {
        for (const auto& snippet : store.allSnippets()) {
            if (snippet.label == label) {
                return snippet.id;
            }
        }
        throw std::runtime_error("no " + label);
    }

    core::Uuid first;
    core::Uuid empty;
};

TEST_F(EditorReconcile, ASearchThatHidesTheShownSnippetShowsTheFirstOneAfterWritingTheDraft)
{
    model->select(idOf("cherry"), false, false);
    model->edit([](core::Snippet& s) { s.content = "edited"; });
    ASSERT_TRUE(model->pending());

    // "an" hides cherry. Its pending edit is written first, then banana, the first row left, is
    // shown and selected and loads its own draft.
    model->setSearch("an"); // banana only
    EXPECT_EQ(labelOf(model->snippetID()), "banana");
    EXPECT_EQ(selectedLabels(), (std::set<std::string>{"banana"}));
    EXPECT_EQ(store.snippet(idOf("cherry"))->content, "edited");
    EXPECT_FALSE(model->pending());
    EXPECT_EQ(model->draft()->label, "banana");

    // A search that matches nothing leaves nothing shown, nothing selected and no draft.
    model->setSearch("zzz");
    EXPECT_FALSE(model->snippetID());
    EXPECT_TRUE(model->selection().empty());
    EXPECT_FALSE(model->draft());
}

TEST_F(EditorReconcile, SwitchingGroupsKeepsWhatTheNewListHolds)
{
    // A plain click on apple followed by a shift-click on cherry selects all 3.
    model->select(idOf("apple"), false, false);
    model->select(idOf("cherry"), true, false);
    ASSERT_EQ(model->selection().size(), 3u);

    // All Snippets holds the shown snippet: it stays with its selection.
    model->setGroupID(std::nullopt);
    EXPECT_EQ(labelOf(model->snippetID()), "cherry");
    EXPECT_EQ(model->selection().size(), 3u);

    // The empty group holds none of the selection, so the pane and the selection are cleared.
    model->setGroupID(empty);
    EXPECT_FALSE(model->snippetID());
    EXPECT_FALSE(model->draft());
    EXPECT_TRUE(model->selection().empty());
}

TEST_F(EditorReconcile, ChangesNotifyOnlyWhenTheValueDiffers)
{
    int groups = 0;
    int searches = 0;
    QObject::connect(model.get(), &EditorModel::groupIDChanged, [&] { ++groups; });
    QObject::connect(model.get(), &EditorModel::searchChanged, [&] { ++searches; });
    // Both values are already current, so no signal is sent. The second "a" changes nothing, so
    // only one signal comes.
    model->setGroupID(first);
    model->setSearch("");
    EXPECT_EQ(groups, 0);
    EXPECT_EQ(searches, 0);
    model->setSearch("a");
    model->setSearch("a");
    EXPECT_EQ(searches, 1);
}

TEST_F(EditorReconcile, RevealShowsASnippetTheSearchHidesWithoutChangingTheSearch)
{
    model->setGroupID(empty);
    // The search "apple" would hide cherry.
    model->setSearch("apple");
    // reveal moves to cherry's group and shows it alone, leaving the search text as it is.
    model->reveal(idOf("cherry"));
    EXPECT_EQ(model->groupID(), first);
    EXPECT_EQ(model->search(), "apple");
    EXPECT_EQ(labelOf(model->snippetID()), "cherry");
    EXPECT_EQ(selectedLabels(), (std::set<std::string>{"cherry"}));
    EXPECT_EQ(model->snippet()->label, "cherry");
}

// -- Clicks ------------------------------------------------------------------------------

TEST_F(EditorTest, ClicksFollowShiftAndCtrlFromTheAnchor)
{
    // Six rows, r0 to r5. A click's row is an index into them, and select takes the flags in the
    // order shift, ctrl.
    std::vector<core::Snippet> rows;
    for (const char* label : {"r0", "r1", "r2", "r3", "r4", "r5"}) {
        rows.push_back(makeSnippet(label));
    }
    model->setGroupID(addGroup("Rows", 1, rows));

    struct Click {
        int row;
        bool shift;
        bool ctrl;
    };
    struct Case {
        std::string name;
        std::vector<Click> clicks;
        std::set<std::string> selected;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"plain", {{2, false, false}}, {"r2"}, "r2"},
        {"shift without an anchor is a plain click", {{4, true, false}}, {"r4"}, "r4"},
        {"shift range", {{1, false, false}, {4, true, false}}, {"r1", "r2", "r3", "r4"}, "r4"},
        {"the anchor moves to the shift-clicked row",
         {{1, false, false}, {4, true, false}, {2, true, false}},
         {"r2", "r3", "r4"},
         "r2"},
        {"ctrl on the only selected keeps it", {{3, false, false}, {3, false, true}}, {"r3"}, "r3"},
        {"ctrl adds", {{3, false, false}, {5, false, true}}, {"r3", "r5"}, "r5"},
        {"ctrl removes the shown one, the first remaining is shown",
         {{1, false, false}, {3, false, true}, {4, false, true}, {4, false, true}},
         {"r1", "r3"},
         "r1"},
        {"ctrl removes one that is not shown", {{1, false, false}, {3, false, true}, {1, false, true}}, {"r3"}, "r3"},
        {"ctrl wins over shift", {{1, false, false}, {4, true, true}}, {"r1", "r4"}, "r4"},
    };
    // Clearing what is shown and what is selected resets each case. The case for shift without an
    // anchor depends on this reset leaving no anchor behind.
    for (const auto& c : cases) {
        model->setSnippetID(std::nullopt);
        model->setSelection({});
        for (const auto& click : c.clicks) {
            model->select(rows[static_cast<std::size_t>(click.row)].id, click.shift, click.ctrl);
        }
        EXPECT_EQ(selectedLabels(), c.selected) << c.name;
        EXPECT_EQ(labelOf(model->snippetID()), c.shown) << c.name;
    }
}

// -- First selection -----------------------------------------------------------------------

TEST_F(EditorTest, SelectFirstIfNeededWithNoGroupChangesNothing)
{
    // With no groups at all, there is nothing to choose.
    model->selectFirstIfNeeded();
    EXPECT_FALSE(model->groupID());
    EXPECT_FALSE(model->snippetID());
}

TEST_F(EditorTest, SelectFirstIfNeededWithOnlyEmptyGroupsChoosesTheFirstByOrder)
{
    // "Second" is added before "First", but First has the lower order and is the one chosen.
    addGroup("Second", 2);
    const auto first = addGroup("First", 1);
    model->selectFirstIfNeeded();
    EXPECT_EQ(model->groupID(), first);
    EXPECT_FALSE(model->snippetID());
    EXPECT_TRUE(model->selection().empty());
}

TEST_F(EditorTest, SelectFirstIfNeededShowsTheNewestSnippetInsideItsGroup)
{
    // The snippet modified most recently decides the group. B is chosen even though A comes first
    // by order. "tie" has the same time as "newest" and sits after it, and "newest" is the
    // expected result.
    auto old = makeSnippet("old");
    auto newest = makeSnippet("newest");
    newest.modifiedAt = old.modifiedAt + 1h;
    auto tie = makeSnippet("tie");
    tie.modifiedAt = newest.modifiedAt;
    addGroup("A", 1, {old});
    const auto holder = addGroup("B", 2, {newest, tie});
    model->selectFirstIfNeeded();
    EXPECT_EQ(model->groupID(), holder);
    EXPECT_EQ(labelOf(model->snippetID()), "newest");
    EXPECT_EQ(selectedLabels(), (std::set<std::string>{"newest"}));

    // Something shown: nothing changes.
    model->setGroupID(std::nullopt);
    model->select(old.id, false, false);
    model->selectFirstIfNeeded();
    EXPECT_EQ(labelOf(model->snippetID()), "old");
}

TEST_F(EditorTest, SelectFirstIfNeededInAChosenGroupShowsItsFirstRow)
{
    // The rows are added as b then a, but the label sort puts a first, and a is what is shown.
    const auto group = addGroup("G", 1, {makeSnippet("b"), makeSnippet("a")});
    model->setGroupID(group);
    model->setSnippetID(std::nullopt);
    model->selectFirstIfNeeded();
    EXPECT_EQ(labelOf(model->snippetID()), "a");
}

// -- New groups and snippets ------------------------------------------------------------------

TEST_F(EditorTest, NewGroupShowsTheEmptyGroupAndRecordsIt)
{
    // The new group takes order 2, one past the existing group's 1. It is shown empty, with no
    // draft.
    addGroup("Existing", 1, {makeSnippet("x")});
    model->selectFirstIfNeeded();
    model->newGroup();
    ASSERT_TRUE(model->group());
    EXPECT_EQ(model->group()->name, "New Group");
    EXPECT_EQ(model->group()->order, 2);
    EXPECT_FALSE(model->snippetID());
    EXPECT_FALSE(model->draft());
    EXPECT_EQ(messages().back(), "group added");
}

TEST_F(EditorTest, NewSnippetFromAllSnippetsLandsInTheFirstGroupByOrder)
{
    // From All Snippets, the new snippet goes into the group with the lowest order, Earlier (2),
    // rather than Later (5). The search is cleared so that the new snippet is visible.
    addGroup("Later", 5, {makeSnippet("x")});
    const auto first = addGroup("Earlier", 2);
    model->setSearch("x");
    model->newSnippet();
    EXPECT_EQ(model->groupID(), first);
    EXPECT_EQ(model->search(), "");
    ASSERT_TRUE(model->snippetID());
    EXPECT_EQ(model->focusLabelOf(), model->snippetID());
    EXPECT_EQ(model->selection(), std::set<core::Uuid>{*model->snippetID()});
    EXPECT_EQ(store.groupContaining(*model->snippetID())->id, first);
    EXPECT_EQ(model->draft()->label, "New Snippet");
    EXPECT_EQ(link.rebuilds, 1);
}

TEST_F(EditorTest, NewSnippetNeverLandsInAReadOnlyGroup)
{
    // The pack is the group shown, yet the new snippet goes into Mine, and the pack keeps its
    // single snippet.
    const auto pack = addGroup("Pack", 1, {makeSnippet("p")}, true);
    const auto writable = addGroup("Mine", 2);
    model->setGroupID(pack);
    model->newSnippet();
    EXPECT_EQ(model->groupID(), writable);
    EXPECT_EQ(store.group(pack)->snippets.size(), 1u);
    EXPECT_EQ(store.group(writable)->snippets.size(), 1u);
}

TEST_F(EditorTest, NewSnippetWithNoWritableGroupMakesOne)
{
    addGroup("Pack", 1, {makeSnippet("p")}, true);
    model->newSnippet();
    ASSERT_TRUE(model->group());
    EXPECT_EQ(model->group()->name, "New Group");
    EXPECT_EQ(model->group()->snippets.size(), 1u);
    EXPECT_EQ(messages().back(), "group added");

    // An empty library too.
    std::vector<core::Uuid> ids;
    for (const auto& group : store.groups()) {
        ids.push_back(group.id);
    }
    for (const auto& id : ids) {
        store.removeGroup(id);
    }
    model->newSnippet();
    EXPECT_EQ(store.groups().size(), 1u);
    EXPECT_EQ(store.snippetCount(), 1u);
}

// -- Sheets -------------------------------------------------------------------------------------

TEST(EditorSheetID, NamesEachSheet)
{
    // Fixed ids make the expected strings exact.
    const auto a = *core::Uuid::fromString("00000000-0000-0000-0000-00000000000A");
    const auto b = *core::Uuid::fromString("00000000-0000-0000-0000-00000000000B");
    using S = app::EditorSheet;
    // The tags sheet's id counts its entries, the repeated id included ({a, b, a} gives "tags-3").
    // A snippets deletion joins its ids with no separator.
    const std::vector<std::pair<S, std::string>> cases = {
        {S{S::GroupSettings{a}}, "group-00000000-0000-0000-0000-00000000000A"},
        {S{S::History{b}}, "history-00000000-0000-0000-0000-00000000000B"},
        {S{S::Tags{{a, b, a}}}, "tags-3"},
        {S{S::ConfirmDelete{app::SnippetsDeletion{{a, b}}}},
         "delete-00000000-0000-0000-0000-00000000000A00000000-0000-0000-0000-00000000000B"},
        {S{S::ConfirmDelete{app::GroupDeletion{a}}}, "delete-group-00000000-0000-0000-0000-00000000000A"},
        {S{S::FindReplace{}}, "find"},
        {S{S::Packs{}}, "packs"},
        {S{S::Issues{}}, "issues"},
    };
    for (const auto& [sheet, id] : cases) {
        EXPECT_EQ(sheet.id(), id);
    }
}

TEST_F(EditorTest, EverySheetAssignmentNotifies)
{
    int changes = 0;
    QObject::connect(model.get(), &EditorModel::sheetChanged, [&] { ++changes; });
    // Unlike setGroupID and setSearch, setSheet signals even when the same value is set again.
    model->setSheet(app::EditorSheet{app::EditorSheet::Packs{}});
    model->setSheet(app::EditorSheet{app::EditorSheet::Packs{}});
    EXPECT_EQ(changes, 2);
}

// -- Conflicts ----------------------------------------------------------------------------------

TEST_F(EditorTest, ConflictTextsNameTheOtherSnippet)
{
    auto shorter = makeSnippet("Short", "sh");
    auto longer = makeSnippet("Long", "shout");
    auto twinA = makeSnippet("Twin", "tw");
    auto twinB = makeSnippet("Twin", "tw");
    auto mailA = makeSnippet("Mail home", "@@");
    auto mailB = makeSnippet("Mail work", "@@");
    auto lonely = makeSnippet("Lonely", "lo");
    const auto group = addGroup("G", 1, {shorter, longer, twinA, twinB, mailA, mailB, lonely});
    const auto ghost = core::Uuid::random();
    // A shadowed pair gives each side its own text. A duplicate whose labels are equal names
    // "another snippet", because the other's label would say nothing. The ghost id is in no group.
    link.conflictList = {
        matcher::Conflict::shadowed(shorter.id, longer.id), matcher::Conflict::duplicate(twinA.id, twinB.id),
        matcher::Conflict::duplicate(mailA.id, mailB.id),   matcher::Conflict::shadowed(ghost, lonely.id),
        matcher::Conflict::duplicate(ghost, lonely.id),
    };
    const auto& texts = model->conflicts();
    EXPECT_EQ(texts.at(longer.id), "Never fires: Short expands first");
    EXPECT_EQ(texts.at(shorter.id), "Expands immediately, so it shadows a longer abbreviation");
    EXPECT_EQ(texts.at(twinA.id), "Same trigger as another snippet");
    EXPECT_EQ(texts.at(twinB.id), "Same trigger as another snippet");
    EXPECT_EQ(texts.at(mailA.id), "Same trigger as Mail work");
    EXPECT_EQ(texts.at(mailB.id), "Same trigger as Mail home");
    // A later conflict replaces an earlier one; a missing id's own label is
    // unknown, so every collected label counts.
    EXPECT_EQ(texts.at(lonely.id), "Same trigger as another snippet");
    EXPECT_EQ(texts.at(ghost), "Same trigger as Lonely");
    // Seven of the group's snippets have a text; the ghost does not count toward the group.
    EXPECT_EQ(model->conflictCount(*store.group(group)), 7);

    // The texts follow a rebuild that changed the conflicts.
    link.conflictList = {matcher::Conflict::shadowed(ghost, longer.id)};
    EXPECT_EQ(model->conflicts().at(longer.id), "Never fires: a shorter snippet expands first");
    EXPECT_EQ(model->conflictCount(*store.group(group)), 1);
}

// -- Keep only one ------------------------------------------------------------------------------

TEST_F(EditorTest, KeepOnlyNumbersTheOtherWritableMembers)
{
    // All four cluster members have the abbreviation "sig". Packed is read-only and keeps it.
    // Taken, outside the cluster, holds "SIG2", and the expected names start at sig3.
    auto kept = makeSnippet("Kept", "sig");
    auto second = makeSnippet("Second", "sig");
    second.rare().tags = {"Work", "DUPLICATE"};
    auto third = makeSnippet("Third", "sig");
    auto taken = makeSnippet("Taken", "SIG2");
    auto packed = makeSnippet("Packed", "sig");
    const auto group = addGroup("G", 1, {kept, second, third, taken});
    addGroup("Pack", 2, {packed}, true);
    model->setGroupID(group);
    model->select(third.id, false, false);

    matcher::ConflictCluster cluster;
    // The members are renumbered in cluster order. kept keeps "sig", second becomes sig3, third
    // becomes sig4, and packed is skipped. second's "DUPLICATE" tag is dropped while "Work" stays.
    cluster.members = {kept.id, second.id, packed.id, third.id};
    const int rebuilds = link.rebuilds;
    model->keepOnly(kept.id, cluster);

    EXPECT_EQ(store.snippet(kept.id)->abbreviation, "sig");
    EXPECT_EQ(store.snippet(second.id)->abbreviation, "sig3");
    EXPECT_EQ(store.snippet(second.id)->tags(), std::vector<std::string>{"Work"});
    EXPECT_EQ(store.snippet(third.id)->abbreviation, "sig4");
    EXPECT_EQ(store.snippet(packed.id)->abbreviation, "sig");
    // The shown member's pane shows its new abbreviation at once.
    EXPECT_EQ(model->draft()->abbreviation, "sig4");
    // The message counts all 4 members, the read-only one included. The fix causes exactly one
    // rebuild.
    EXPECT_EQ(messages().back(), "conflict resolved: kept one of 4 on the same trigger");
    EXPECT_EQ(link.rebuilds, rebuilds + 1);
}

// The Group picker lists the writable groups as the sidebar shows them:
// the stored order sorted by the groups column's sort, not the stored order.
TEST_F(EditorTest, TheGroupPickerFollowsTheSidebarsOrder)
{
    // The stored orders run Zebra 1, Apple 2, Symbols 3, Mango 4. The groups column's default sort
    // puts them in name order instead.
    addGroup("Zebra", 1);
    addGroup("Apple", 2);
    addGroup("Symbols", 3, {}, true);
    addGroup("Mango", 4);
    const auto names = [this] {
        std::vector<std::string> out;
        for (const auto& group : model->moveTargets()) {
            out.push_back(group.name);
        }
        return out;
    };
    const auto sidebar = [this] {
        std::vector<std::string> out;
        for (const auto* group : model->groupsInSidebarOrder()) {
            out.push_back(group->name);
        }
        return out;
    };
    EXPECT_EQ(sidebar(), (std::vector<std::string>{"Apple", "Mango", "Symbols", "Zebra"}));
    // The picker drops the read-only Symbols but otherwise keeps the sidebar's order.
    EXPECT_EQ(names(), (std::vector<std::string>{"Apple", "Mango", "Zebra"}));

    // false sorts by name from Z to A, and the picker follows.
    store.setSort({core::SortKey::name, false}, core::SortColumn::groups);
    EXPECT_EQ(names(), (std::vector<std::string>{"Zebra", "Mango", "Apple"}));
}

} // namespace
} // namespace typlark::test
