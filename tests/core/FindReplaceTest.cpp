// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>

#include "SlowPattern.h"
#include "StoreFixture.h"

using namespace typlark::core;
using namespace typlark::test;

namespace {

FindReplaceQuery query(std::string find, std::string replace, bool caseSensitive, bool regex)
{
    FindReplaceQuery q;
    q.find = std::move(find);
    q.replace = std::move(replace);
    q.caseSensitive = caseSensitive;
    q.regex = regex;
    return q;
}

} // namespace

class FindReplaceTest : public StoreTest {
protected:
    // Every test starts from a loaded store.
    void SetUp() override { ASSERT_TRUE(store().load()); }

    // One snippet whose content is `text`; the preview's single hit.
    std::optional<FindReplaceHit> previewOne(const std::string& text, const FindReplaceQuery& q)
    {
        auto snippet = makeSnippet("x", text);
        // Each call adds a group with a new name. Only the hit for the new snippet is picked out,
        // so earlier calls in the same test don't interfere.
        store().add(makeGroup("G" + std::to_string(++m_groups), 1, {snippet}));
        std::optional<FindReplaceHit> found;
        const auto hits = store().findReplacePreview(q).value();
        for (const auto& hit : hits) {
            if (hit.snippetID == snippet.id) {
                found = hit;
            }
        }
        return found;
    }

private:
    int m_groups = 0;
};

TEST_F(FindReplaceTest, MatchingTable)
{
    struct Case {
        const char* name;
        std::string text;
        FindReplaceQuery query;
        std::int64_t count; // 0: no hit
        std::string after;
    };
    // "aaaa" with "aa" matches at 0 and 2, giving 2 and "bb", not 3. Full case folding makes ß
    // match SS. In plain mode "$1 \\n" is literal text. In regex mode $0 is the whole match and
    // \\$ a literal dollar, so "a" becomes "[a$]". A template naming a missing group gives no hit
    // at all.
    const std::vector<Case> cases = {
        {"plain, case-sensitive", "banana", query("an", "AN", true, false), 2, "bANANa"},
        {"plain, case-insensitive", "AB ab aB", query("ab", "x", false, false), 3, "x x x"},
        {"plain, no overlaps", "aaaa", query("aa", "b", true, false), 2, "bb"},
        {"plain, case-sensitive misses", "ABC", query("abc", "x", true, false), 0, ""},
        {"plain, dollar is literal", "cost", query("cost", "$1 \\n", false, false), 1, "$1 \\n"},
        {"plain, pattern text is literal", "a.b axb", query("a.b", "!", true, false), 1, "! axb"},
        {"plain, full case folding", "Straße STRASSE", query("straße", "road", false, false), 2, "road road"},
        {"regex with a capture", "a1b22", query("(\\d+)", "#$1", true, true), 2, "a#1b#22"},
        {"regex, whole match and escape", "cat", query("a", "[$0\\$]", true, true), 1, "c[a$]t"},
        {"regex, case-insensitive", "Cat CAT", query("cat", "dog", false, true), 2, "dog dog"},
        {"invalid regex gives nothing", "(a", query("(a", "x", true, true), 0, ""},
        {"same text searched literally", "(a", query("(a", "x", true, false), 1, "x"},
        {"template naming a missing group", "ab", query("a", "$3", true, true), 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto hit = previewOne(c.text, c.query);
        // A zero count means the snippet must produce no hit at all.
        if (c.count == 0) {
            EXPECT_FALSE(hit);
            continue;
        }
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->count, c.count);
        // before is the whole field text and after the whole text with every match replaced.
        EXPECT_EQ(hit->before, c.text);
        EXPECT_EQ(hit->after, c.after);
    }
}

TEST_F(FindReplaceTest, PatternProblem)
{
    // Only regex mode checks the pattern. An empty pattern is not reported as a problem.
    EXPECT_EQ(query("(a", "", true, true).patternProblem(), "That is not a valid regular expression.");
    EXPECT_FALSE(query("(a", "", true, false).patternProblem());
    EXPECT_FALSE(query("", "", true, true).patternProblem());
    EXPECT_FALSE(query("a+", "", true, true).patternProblem());
}

TEST_F(FindReplaceTest, FieldsGroupsAndOrder)
{
    auto& s = store();
    auto both = makeSnippet("note", "alpha here", "");
    both.rare().notes = "alpha there";
    auto untitled = makeSnippet("", "", "");
    untitled.rare().notes = "alpha";
    auto labelled = makeSnippet("alpha", "x", "Alpha label");
    const auto second = makeGroup("Second", 2, {labelled});
    const auto first = makeGroup("First", 1, {both, untitled});
    auto pack = makeGroup("Pack", 0, {makeSnippet("alpha", "alpha")});
    pack.readOnly = true;
    s.add(second);
    s.add(first);
    s.add(pack);

    auto q = query("alpha", "beta", false, false);
    // An empty find string matches nothing.
    EXPECT_TRUE(s.findReplacePreview(query("", "x", false, false)).value().empty());
    // With content off and the other fields left at their defaults nothing matches. So by default
    // only content is searched.
    q.searchContent = false;
    EXPECT_TRUE(s.findReplacePreview(q).value().empty());

    q.searchContent = q.searchLabels = q.searchAbbreviations = q.searchNotes = true;
    const auto hits = s.findReplacePreview(q).value();
    std::vector<std::string> ids;
    for (const auto& hit : hits) {
        ids.push_back(hit.id());
    }
    // Hits follow group order, First before Second even though Second was added first. Within a
    // group they follow snippet order, and within a snippet a fixed field order. Pack's hit is
    // missing because it is read-only.
    const std::vector<std::string> expected = {
        both.id.toString() + "-content",          both.id.toString() + "-notes",
        untitled.id.toString() + "-notes",        labelled.id.toString() + "-label",
        labelled.id.toString() + "-abbreviation",
    };
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(hits[0].groupName, "First");
    // The label falls back to the abbreviation when empty ("note"), and to "Untitled" when both
    // are empty.
    EXPECT_EQ(hits[0].snippetLabel, "note");
    EXPECT_EQ(hits[2].snippetLabel, "Untitled");
    EXPECT_EQ(hits[3].snippetLabel, "Alpha label");

    q.groupID = second.id;
    EXPECT_EQ(s.findReplacePreview(q).value().size(), 2u);
    q.groupID = pack.id; // read-only groups never appear
    EXPECT_TRUE(s.findReplacePreview(q).value().empty());

    // Raw field names match only in their exact case.
    EXPECT_EQ(fieldFromRaw("notes"), FindReplaceHit::Field::notes);
    EXPECT_FALSE(fieldFromRaw("Notes"));
}

TEST_F(FindReplaceTest, ApplyWritesOnlyFieldsThatStillHoldThePreviewText)
{
    auto& s = store();
    auto one = makeSnippet("abc", "abc abc", "abc");
    auto two = makeSnippet("two", "abc");
    auto gone = makeSnippet("gone", "abc");
    s.add(makeGroup("G", 1, {one, two, gone}));
    auto q = query("abc", "X", true, false);
    q.searchLabels = true;
    const auto hits = s.findReplacePreview(q).value();
    ASSERT_EQ(hits.size(), 4u); // one: content, label; two: content; gone: content

    // An empty hit list changes nothing and reports zeros.
    EXPECT_EQ(s.applyFindReplace({}), (FindReplaceResult{0, 0}));

    // Since the preview: two was edited, gone was removed.
    auto edited = two;
    edited.content = "abc, edited";
    s.update(edited, clock.now());
    s.removeSnippet(gone.id);
    // The clock moves on after the edits, so the apply's modifiedAt differs from the edit time.
    clock.advance(1s);

    const auto result = s.applyFindReplace(hits);
    EXPECT_EQ(result, (FindReplaceResult{3, 2}));
    EXPECT_EQ(s.snippet(one.id)->content, "X X");
    EXPECT_EQ(s.snippet(one.id)->label, "X");
    EXPECT_EQ(s.snippet(one.id)->modifiedAt, clock.now());
    // two's content no longer equals the preview's before text, so its hit is skipped.
    EXPECT_EQ(s.snippet(two.id)->content, "abc, edited");
    // One update for both fields: one version holding both old texts.
    const auto versions = s.versions().versionsFor(one.id);
    ASSERT_EQ(versions.size(), 1u);
    const auto previous = s.versions().load(versions[0]);
    EXPECT_EQ(previous->content, "abc abc");
    EXPECT_EQ(previous->label, "abc");
}

TEST_F(FindReplaceTest, ACatastrophicPatternStopsWithASentenceAndChangesNothing)
{
    auto& s = store();
    // A run of 31 a's followed by b: the trailing b makes (a+)+$ backtrack through the ways of
    // splitting the run.
    const auto snippet = makeSnippet("x", std::string(31, 'a') + "b");
    s.add(makeGroup("G", 1, {snippet, makeSnippet("y", "aaa")}));
    const auto start = std::chrono::steady_clock::now();
    const auto preview = s.findReplacePreview(query("(a+)+$", "z", false, true));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s) << "without limits this takes about a minute";
    ASSERT_FALSE(preview);
    EXPECT_EQ(preview.error(), FindReplaceQuery::tooSlowSentence);
    // The failed preview left the snippet untouched.
    EXPECT_EQ(s.snippet(snippet.id)->content, snippet.content);
}

// One budget for the whole search: 400 fields that each stay within the
// matcher's own limit (about 40 ms apiece) would hold it for many seconds;
// it stops at its budget with the sentence. A cancelled search ends with
// no sentence at all.
TEST_F(FindReplaceTest, ManyFieldsEachWithinTheLimitRunIntoTheSearchesBudget)
{
    const auto q = slowPattern();
    const std::size_t run = longestSearchableRun();
    const SnippetGroup one = makeGroup("one", 1, {makeSnippet("p", std::string(run, 'a') + "b")});
    // With a one-hour budget, a single field of the longest searchable run completes.
    ASSERT_TRUE(findReplaceSearch({&one}, q, {std::chrono::hours(1)})) << "one field alone is searched";

    std::vector<Snippet> snippets;
    for (int i = 0; i < 400; ++i) {
        snippets.push_back(makeSnippet(std::string("s").append(std::to_string(i)), std::string(run, 'a') + "b"));
    }
    auto& s = store();
    const auto many = makeGroup("Many", 1, snippets);
    s.add(many);
    // A 300 ms budget shared by all 400 fields.
    const auto preview = s.findReplacePreview(q, {300ms});
    ASSERT_FALSE(preview);
    EXPECT_EQ(preview.error(), FindReplaceQuery::tooSlowSentence);

    // The flag is set before the search starts. The search must end with an empty sentence, which
    // tells a cancel apart from a timeout.
    std::atomic<bool> cancelled{true};
    const auto stopped = findReplaceSearch({&many}, q, {std::chrono::hours(1), &cancelled});
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), "");
}
