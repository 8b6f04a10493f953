// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's pure rules: tag line, token ranges, caret insertion, choice
// labels, select widths, trigger line values, footer texts, short dates and
// the token palette's menus.
#include <gtest/gtest.h>

#include "app/editor/PaneRules.h"
#include "app/editor/RowRules.h"
#include "app/editor/TokenPaletteMenus.h"
#include "app/editor/TokenRanges.h"
#include "core/Date.h"

namespace typlark::test {
namespace {

using namespace app;

TEST(EditorRules, TagLineShowsAsManyLeadingTagsAsFitWithTheHiddenCount)
{
    const std::vector<double> five = {40, 40, 40, 40, 40};
    // The hidden-count label is 20 wide whatever the count, so each case below is plain sums of
    // 40-wide tags and 4-wide gaps.
    const auto plus = [](int) { return 20.0; };
    struct Case {
        double room;
        int expected;
    };
    // All five: 5*40 + 4*4 = 216; four and "+1": 4*40+3*4 + 4 + 20 = 196.
    for (const auto& c : std::vector<Case>{{216, 5}, {215, 4}, {196, 4}, {195, 3}, {108, 2}, {68, 1}, {10, 1}}) {
        // Traced cases: at 195 four tags no longer fit with their badge, but three do (3*40 + 2*4
        // + 4 + 20 = 152). At 108, two fit exactly (80 + 4 + 4 + 20). At 68, two would need 108,
        // so one shows. At 10, even one doesn't fit, yet one still shows. The room is streamed so
        // a failure names its case.
        EXPECT_EQ(visibleTagCount(five, plus, c.room, 4), c.expected) << c.room;
    }
    // One tag too wide is still shown.
    EXPECT_EQ(visibleTagCount({300}, plus, 100, 4), 1);
    // With no tags there is nothing to show, so the floor of one tag applies only when a tag
    // exists.
    EXPECT_EQ(visibleTagCount({}, plus, 100, 4), 0);
}

TEST(EditorRules, TokenRanges)
{
    struct Case {
        QString text;
        std::vector<TokenRange> expected;
    };
    // Each expected range is start, length and whether it is a cursor token. A brace run broken by
    // a line break is no token. With a doubled opening brace, the range starts at the later one. A
    // stray closing brace before a token is skipped. The cursor token is matched in either case.
    const std::vector<Case> cases = {
        {"Hi {date}!", {{3, 6, false}}},
        {"{unclosed", {}},
        {"{{inner}", {{1, 7, false}}},
        {"{a\nb}", {}},
        {"{CURSOR} and {cursor}", {{0, 8, true}, {13, 8, true}}},
        {"{date} {time}", {{0, 6, false}, {7, 6, false}}},
        {"}{x}", {{1, 3, false}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tokenRanges(c.text), c.expected) << c.text.toStdString();
    }
}

TEST(EditorRules, CaretInsertionRemovesTheMarker)
{
    // U+2038 marks where the caret goes. It is removed from the text, and its index, 10 (the
    // length of "{#Section}"), becomes the caret.
    const auto with = caretInsertion(QStringLiteral("{#Section}\u2038{/}"));
    EXPECT_EQ(with.text, "{#Section}{/}");
    EXPECT_EQ(with.caret, 10);
    // Without a marker, the caret lands at the end of the text: 6 for "{date}".
    const auto without = caretInsertion(QStringLiteral("{date}"));
    EXPECT_EQ(without.text, "{date}");
    EXPECT_EQ(without.caret, 6);
}

TEST(EditorRules, ChoiceLabels)
{
    // Each menu's first choice names what the group itself resolves to, prefixed "Group:". Later
    // choices are the explicit options. A default Settings carries ";" as its global prefix.
    core::Settings settings;
    core::SnippetGroup group;
    group.timing = core::ExpansionTiming::delimiter;
    group.caseMode = core::CaseMode::ignore;
    group.prefixMode = core::PrefixMode::global;
    EXPECT_EQ(timingChoices(group).front().second, "Group: On key");
    EXPECT_EQ(timingChoices(group).size(), 4u);
    EXPECT_EQ(caseChoices(group).front().second, "Group: Any case");
    const auto prefixes = prefixChoices(group, settings);
    ASSERT_EQ(prefixes.size(), 4u);
    EXPECT_EQ(prefixes[0].second, "Group: ;");
    EXPECT_EQ(prefixes[1].second, "Global (;)");
    EXPECT_EQ(prefixes[2].second, "None");
    EXPECT_EQ(prefixes[3].second, "Its own");
    // With no global prefix set, both the group's inherited entry and the Global entry say so in
    // words instead of showing an empty prefix.
    settings.globalPrefix.clear();
    EXPECT_EQ(prefixChoices(group, settings)[0].second, "Group: none");
    EXPECT_EQ(prefixChoices(group, settings)[1].second, "Global (none set)");
    // A custom group prefix shows its own text, and an empty custom prefix reads "none", just as
    // an empty global one does.
    group.prefixMode = core::PrefixMode::custom;
    group.prefix = "!";
    EXPECT_EQ(groupPrefixWord(group, settings), "!");
    group.prefix.clear();
    EXPECT_EQ(groupPrefixWord(group, settings), "none");
}

TEST(EditorRules, SelectWidthIsTheWidestLabelPlus48RoundedUp)
{
    // Each character is measured at 7.3, so the widest label, "abcd", is 29.2 wide.
    const auto measure = [](const std::string& s) { return s.size() * 7.3; };
    EXPECT_EQ(selectWidth({"ab", "abcd"}, measure), 78); // 29.2 + 48 → 78
    // With no labels, only the 48 of padding remains.
    EXPECT_EQ(selectWidth({}, measure), 48);
}

TEST(EditorRules, TriggerLineValuesFollowSnippetThenGroupThenLibrary)
{
    // Each value is looked up on the snippet first, then the group, then the library's settings,
    // as the assertions below walk through.
    core::Settings settings;
    core::SnippetGroup group;
    core::Snippet snippet;
    snippet.abbreviation = "hiq";
    // A plain abbreviation is shown behind the default global prefix ";".
    EXPECT_EQ(effectiveTrigger(snippet, group, settings), ";hiq");
    EXPECT_EQ(effectiveKeys(snippet, group, settings), settings.terminators);
    core::Terminators groupKeys;
    groupKeys.space = true;
    group.terminators = groupKeys;
    EXPECT_EQ(effectiveKeys(snippet, group, settings), groupKeys);
    // Terminators kept in the snippet's rare part override the group's.
    snippet.rare().terminators = core::Terminators::anyDelimiter();
    EXPECT_EQ(effectiveKeys(snippet, group, settings), core::Terminators::anyDelimiter());
    EXPECT_EQ(effectiveTiming(snippet, group), group.timing);
    snippet.timing = core::ExpansionTiming::immediately;
    EXPECT_EQ(effectiveTiming(snippet, group), core::ExpansionTiming::immediately);
    snippet.isRegex = true;
    snippet.abbreviation = "a+b";
    // A regex abbreviation is shown as written, without the prefix.
    EXPECT_EQ(effectiveTrigger(snippet, group, settings), "a+b");
}

TEST(EditorRules, FooterTexts)
{
    // The locale's grouping comes from outside; a stand-in for en_US.
    const auto grouped = [](std::int64_t n) { return n == 1234 ? std::string("1,234") : std::to_string(n); };
    // The grouping function is passed in, so the texts don't depend on the machine's locale. Zero
    // and one get their own wording.
    EXPECT_EQ(useText(0, false, grouped), "Not expanded yet");
    EXPECT_EQ(useText(1, false, grouped), "Expanded once");
    EXPECT_EQ(useText(1234, false, grouped), "Expanded 1,234 times");
    // While saving, the saving text replaces the count.
    EXPECT_EQ(useText(1234, true, grouped), "Saving\u2026");
    EXPECT_EQ(characterCount("{cursor}"), 8u);
    // Four code points, but the e with a combining acute counts as one character, so the result is
    // 3.
    EXPECT_EQ(characterCount("e\u0301t\u00e9"), 3u);
}

TEST(EditorRules, ShortDatesThisYearAndBefore)
{
    // The parse result is dereferenced unchecked, so every literal here must be valid ISO 8601.
    const auto at = [](const char* text) { return *core::parseIso8601(text); };
    const auto now = at("2026-06-01T12:00:00Z");
    // A date in the same year as now shows month, day and time, with a narrow no-break space
    // before PM. The locale and time zone are given explicitly, so the text is fixed.
    EXPECT_EQ(shortDate(at("2026-03-04T15:07:00Z"), now, "en_US", "UTC"), "Mar 4, 3:07\u202FPM");
    EXPECT_EQ(shortDate(at("2024-03-04T15:07:00Z"), now, "en_US", "UTC"), "Mar 4, 2024");
}

TEST(EditorRules, PaletteMenus)
{
    // Menus are sections of rows, each a label and a template. The last date row leaves the caret
    // before an editable format pattern.
    EXPECT_EQ(dateMenu().front().back(), (TokenMenuRow{"Your own format", "{date \u2038MMMM d, yyyy}"}));
    EXPECT_EQ(keyMenu().front().back(), (TokenMenuRow{"Forward Delete", "{key forwardDelete}"}));
    const auto& clipboard = clipboardMenu();
    ASSERT_EQ(clipboard.size(), 2u);
    // The clipboard menu is the plain clipboard, then a section of eight modifiers, each piped
    // after "clipboard".
    EXPECT_EQ(clipboard[0], (PaletteSection{{"As copied", "{clipboard}"}}));
    EXPECT_EQ(clipboard[1].size(), 8u);
    EXPECT_EQ(clipboard[1][3], (TokenMenuRow{"Title Case", "{clipboard|titlecase}"}));
    // A modifier without words is titled by its name, capitalised.
    const auto extended = clipboardMenu({"uppercase", "reverse"});
    EXPECT_EQ(extended[1][1], (TokenMenuRow{"Reverse", "{clipboard|reverse}"}));
    // The first fill-in template puts the caret just inside the brace, before "Field".
    EXPECT_EQ(fillInMenu().front().front().templateText, "{\u2038Field}");
}

TEST(EditorRules, EmptyListAndBulkTexts)
{
    // An empty search gives the group's own empty message.
    EXPECT_EQ(emptyListText(""), "No snippets in this group yet.");
    // A search is quoted as typed, its spaces kept, untrimmed.
    EXPECT_EQ(emptyListText(" x "), "Nothing matches \u201C x \u201D.");
    EXPECT_EQ(selectedText(2), "2 selected");
}

} // namespace
} // namespace typlark::test
