// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "TestContext.h"
#include "tokens/TokenRenderer.h"

using namespace typlark::tokens;
using namespace typlark::tokens::test;

namespace {

// A library of snippets to include, by name.
RenderContext::SnippetLookup library(std::map<std::string, std::string> snippets)
{
    // The lambda owns the moved-in map, so the lookup stays valid after library returns. A name
    // not in the map gives nullopt.
    return [snippets = std::move(snippets)](const std::string& name) -> std::optional<std::string> {
        const auto found = snippets.find(name);
        if (found == snippets.end()) {
            return std::nullopt;
        }
        return found->second;
    };
}

// The shared fixture: the clipboard returns "copied", there is one positional capture and one
// named capture, and the fill-ins include surrounding spaces and a line break. It also sets two
// section flags and a snippet library.
RenderContext standardContext()
{
    RenderContext context = fixedContext();
    context.clipboard = [] { return std::optional<std::string>("copied"); };
    context.captures = {"x"};
    context.namedCaptures = {{"word", "hello"}};
    context.fillIns = {
        {"Name", " ann "},
        {"First name", "Ann Lee"},
        {"First", "Ann"},
        {"1 more", "one more"},
        {"Pet", "Rex"},
        {"Date of birth", "1990"},
        {"Multi", "line one\nline two"},
    };
    // "extra" is off and hides its sections, and "yes" is on.
    context.sections = {{"extra", false}, {"yes", true}};
    std::map<std::string, std::string> snippets = {
        {"sig", "-- {Name|trim|capitalize}"},
        {"A", "a[{snippet B}]"},
        {"B", "b[{snippet A}]"},
        {"self", "s{snippet self}"},
        {"twice", "({snippet leaf}{snippet leaf})"},
        {"leaf", "L"},
        {"holes", "{Missing}/{Name|upper}"},
        {"keys", "k{key tab}{cursor}K"},
    };
    // Builds the chain c1 to c10, where each includes the next and c10 names a missing c11. It is
    // long enough to reach the include depth limit.
    for (int level = 1; level <= 10; ++level) {
        snippets["c" + std::to_string(level)] = "<" + std::to_string(level) + ">{snippet c" + std::to_string(level + 1)
            + "}";
    }
    context.snippet = library(std::move(snippets));
    return context;
}

// unresolved defaults to empty, so most rows state only content and text.
struct Case {
    std::string content;
    std::string text;
    std::vector<std::string> unresolved = {};
};

// Compares the joined text and the unresolved labels, in order, for every row under the one
// context.
void check(const std::vector<Case>& cases, const RenderContext& context)
{
    for (const Case& c : cases) {
        const Rendered r = TokenRenderer::render(c.content, context);
        EXPECT_EQ(r.text(), c.text) << "content: " << c.content;
        EXPECT_EQ(r.unresolved(), c.unresolved) << "content: " << c.content;
    }
}

} // namespace

// A tag closes at the first '}' on the same line, and the last '{' before it opens the tag, so
// "{{date}}" keeps its outer braces. An empty body stays literal, and a stray "{/}" renders as
// nothing. An unresolved tag stays as written and is listed once however often it repeats.
TEST(TokenRenderer, BracesThatFormNoTagStayLiteral)
{
    check(
        {
            {"plain text", "plain text"},
            {"{}", "{}"},
            {"{/}", ""},
            {"a}b", "a}b"},
            {"{ unclosed", "{ unclosed"},
            {"{{date}}", "{February 29, 2024}"},
            {"{{{Pet}", "{{Rex"},
            {"{a{b{Pet}}", "{a{bRex}"},
            {"{Pet\n}", "{Pet\n}"},
            {"{x\n{Pet}", "{x\nRex"},
            {"{not a token}", "{not a token}", {"not a token"}},
            {"{not a token} {not a token}", "{not a token} {not a token}", {"not a token"}},
            {"}{", "}{"},
        },
        standardContext());
}

// Labels resolve after trimming but are case-sensitive. When a full label has no fill-in, its
// first word's fill-in is used, as "First  nickname" gives "Ann". Positional captures start at 1
// and accept a leading '+'; an index out of range renders empty and is not reported. An index too
// large to parse is reported as an unresolved label. Unresolved labels keep their raw spacing, so
// "Unknown" and " Unknown " are listed separately.
TEST(TokenRenderer, FillInsCapturesAndTheirFallbacks)
{
    check(
        {
            {"{ Name }|{Name}", " ann | ann "},
            {"{First name}", "Ann Lee"},
            {"{First  nickname}", "Ann"},
            {"{first name}", "{first name}", {"first name"}},
            {"{Date of birth}", ""},
            {"{1}", "x"},
            {"{+1}", "x"},
            {"{2}", ""},
            {"{0}", ""},
            {"{-1}", ""},
            {"{1 more}", "one more"},
            {"{99999999999999999999}", "{99999999999999999999}", {"99999999999999999999"}},
            {"{word}", "hello"},
            {"{word x}", "{word x}", {"word x"}},
            {"{Multi|firstline}", "line one"},
            {"{Pet}{Pet}", "RexRex"},
            {"{Unknown} and { Unknown } and {Unknown}",
             "{Unknown} and { Unknown } and {Unknown}",
             {"Unknown", " Unknown "}},
        },
        standardContext());
}

// Modifiers after '|' apply left to right: " ann " becomes " ANN " and then "ANN". An empty
// modifier between two bars is skipped, and an unknown one changes nothing. If the base is
// unresolved, the whole tag stays literal and is reported with its modifiers. Built-ins such as
// date and clipboard take modifiers too.
TEST(TokenRenderer, ModifierChains)
{
    check(
        {
            {"{Name|upper|trim}", "ANN"},
            {"{ Name | trim | capitalize }", "Ann"},
            {"{Name|bogus}", " ann "},
            {"{Name||trim}", "ann"},
            {"{|upper}", "{|upper}", {"|upper"}},
            {"{Nobody|upper}", "{Nobody|upper}", {"Nobody|upper"}},
            {"{date MMMM|upper}", "FEBRUARY"},
            {"{clipboard|title}", "Copied"},
            {"{First name|url}", "Ann%20Lee"},
        },
        standardContext());
}

// A section whose flag is off drops its body, even without a closing "{/}". An unknown name or an
// "on" flag shows the body. A hidden outer section hides the sections nested in it. Tokens in a
// hidden body are neither reported nor evaluated. A space after '#' makes a name that matches no
// flag, so that section shows.
TEST(TokenRenderer, OptionalSections)
{
    check(
        {
            {"a{#extra}b{/}c", "ac"},
            {"a{#extra}b", "a"},
            {"a{#other}b{/}c", "abc"},
            {"a{#other}b", "ab"},
            {"a{#yes}b{/}c", "abc"},
            {"{#yes}1{#extra}2{/}3{/}4", "134"},
            {"{#extra}1{#yes}2{/}3{/}4", "4"},
            {"{#extra}{Unknown}{clipboard}{/}done", "done"},
            {"{#yes}{Unknown}{/}", "{Unknown}", {"Unknown"}},
            {"a{#extra}b{x{/}c", "a"},
            {"a{#extra}b{/}c{/}d", "acd"},
            {"{# extra}x{/}", "x"},
        },
        standardContext());

    int calls = 0;
    RenderContext counting = standardContext();
    counting.clipboard = [&calls] {
        ++calls;
        return std::optional<std::string>("c");
    };
    // Only the two visible clipboard tags read the clipboard; the tag name matches
    // case-insensitively and the hidden one is never called.
    EXPECT_EQ(TokenRenderer::render("{#extra}{clipboard}{/}{clipboard}{CLIPBOARD}", counting).text(), "cc");
    EXPECT_EQ(calls, 2);
}

// An include is "snippet" followed by spaces or a colon, in any case, with the name trimmed. An
// empty name is unresolved, while a missing snippet renders empty without being reported. Eight
// levels render. A snippet already being included renders empty, so each cycle stops at the first
// repeat. Unresolved labels from included text join the top-level list once.
TEST(TokenRenderer, Includes)
{
    check(
        {
            {"{snippet sig}", "-- Ann"},
            {"{snippet:sig}", "-- Ann"},
            {"{Snippet: sig }", "-- Ann"},
            {"{snippet   sig}", "-- Ann"},
            {"{snippet}", "{snippet}", {"snippet"}},
            {"{snippet:}", "{snippet:}", {"snippet:"}},
            {"{snippet missing}", ""},
            {"{snippet twice}", "(LL)"},
            {"{snippet sig|upper}", "-- ANN"},
            // Eight levels render; the ninth include is empty.
            {"{snippet c1}", "<1><2><3><4><5><6><7><8>"},
            {"{snippet c3}", "<3><4><5><6><7><8><9><10>"},
            // A cycle: A's text, B's text and A's once more, whose include of B is empty.
            {"a[{snippet B}]", "a[b[a[]]]"},
            {"{snippet A}", "a[b[]]"},
            {"s{snippet self}", "ss"},
            // Unresolved tokens of included content join the same list.
            {"{snippet holes} {Missing}", "{Missing}/ ANN  {Missing}", {"Missing"}},
        },
        standardContext());

    // Keys and the cursor inside an include still work, and the included text merges with the text
    // around it. The offset of 2 counts "K>".
    const Rendered keys = TokenRenderer::render("<{snippet keys}>", standardContext());
    EXPECT_EQ(keys.segments(), (std::vector<Segment>{Segment::text("<k"), Segment::key("tab"), Segment::text("K>")}));
    EXPECT_EQ(keys.caretOffsetFromEnd(), 2);
}

// Clipboard and fill-in values are inserted as-is and never scanned for tags. A clipboard
// returning nullopt, or a null clipboard or snippet function, renders as empty text.
TEST(TokenRenderer, ClipboardTextIsNeverRenderedAgain)
{
    RenderContext context = standardContext();
    context.clipboard = [] { return std::optional<std::string>("{date} {key return} {snippet sig}"); };
    const Rendered r = TokenRenderer::render("[{clipboard}]", context);
    EXPECT_EQ(r.text(), "[{date} {key return} {snippet sig}]");
    EXPECT_FALSE(r.pressesKeys());
    EXPECT_TRUE(r.unresolved().empty());

    context.fillIns["Name"] = "{clipboard}";
    EXPECT_EQ(TokenRenderer::render("{Name}", context).text(), "{clipboard}");

    context.clipboard = [] { return std::nullopt; };
    EXPECT_EQ(TokenRenderer::render("[{clipboard}]", context).text(), "[]");
    context.clipboard = nullptr;
    context.snippet = nullptr;
    EXPECT_EQ(TokenRenderer::render("[{clipboard}{snippet sig}]", context).text(), "[]");
}

// Outside text must never press keys or move the caret: a copied
// "ls<Return>" must not run in a terminal.
TEST(TokenRenderer, OutsideTextCannotPressKeysOrMoveTheCaret)
{
    // The hostile value hides a key marker pair and a cursor marker. Every outside source carries
    // it, and the "raw" snippet writes the markers literally.
    const std::string hostile = "rm -rf ~" + keyOpen + "return" + keyClose + cursor;
    RenderContext context = standardContext();
    context.clipboard = [&hostile] { return hostile; };
    context.captures = {hostile};
    context.namedCaptures = {{"word", hostile}};
    context.fillIns = {{"Answer", hostile}, {"Cmd", hostile}};
    context.snippet = library({
        {"raw", "inc " + keyOpen + "return" + keyClose + cursor},
        {"nested", "n{clipboard}{Answer}"},
        {"real", "r{key tab}"},
    });

    const std::string contents[] = {
        "{clipboard}",      "{clipboard|trim}", "{1}", "{word}", "{Answer}", "{Cmd line}", "{snippet raw}",
        "{snippet nested}", "{Answer|upper}",
    };
    for (const std::string& content : contents) {
        const Rendered r = TokenRenderer::render(content + "!", context);
        EXPECT_FALSE(r.pressesKeys()) << content;
        EXPECT_EQ(r.caretOffsetFromEnd(), 0) << content;
        EXPECT_EQ(r.segments().size(), 1u) << content;
        // No leading bytes of any marker may remain in the text, so no broken marker can survive
        // either.
        EXPECT_EQ(r.text().find("\xEF\xBF"), std::string::npos) << content;
    }
    // The markers are removed but the word between them stays, leaving "return" as plain text.
    EXPECT_EQ(TokenRenderer::render("{clipboard}", context).text(), "rm -rf ~return");

    // The template's own tokens still work beside outside text, also in includes.
    const Rendered mixed = TokenRenderer::render("{clipboard}{key return}{snippet real}{cursor}", context);
    EXPECT_EQ(mixed.segments(),
              (std::vector<Segment>{Segment::text("rm -rf ~return"), Segment::key("return"), Segment::text("r"),
                                    Segment::key("tab")}));

    // Two reads that each hold half a marker cannot join into one.
    int call = 0;
    // The first read ends in an incomplete marker and the second starts with its remainder. Each
    // read is cleaned on its own, so the two halves never form a marker.
    context.clipboard = [&call]() -> std::optional<std::string> {
        return ++call == 1 ? std::string("a\xEF\xBF") : std::string("\xB9return\xEF\xBF\xBB");
    };
    const Rendered halves = TokenRenderer::render("{clipboard}{clipboard}", context);
    EXPECT_FALSE(halves.pressesKeys());
    EXPECT_EQ(halves.segments().size(), 1u);
}

// fields lists each token that is not a built-in, once, in the order of first appearance.
// Modifiers and spacing are kept. Tokens inside sections are included whatever the flags, section
// names are not, and labels that would be unresolved are listed.
TEST(TokenRenderer, FieldsListsNonBuiltInTokensOnceInOrder)
{
    EXPECT_EQ(TokenRenderer::fields("Dear {Name}, {date} {Name|upper} {#p}{Pet}{/}"),
              (std::vector<std::string>{"Name", "Name|upper", "Pet"}));
    EXPECT_EQ(TokenRenderer::fields("{clipboard}{snippet x}{1}{cursor}{key tab}{time}{ Name }{Name}{Name}{word}{/}{}"),
              (std::vector<std::string>{" Name ", "Name", "word"}));
    EXPECT_EQ(TokenRenderer::fields("{#Show}{City}{/}{Zip code}{not a token}{City}"),
              (std::vector<std::string>{"City", "Zip code", "not a token"}));
    EXPECT_TRUE(TokenRenderer::fields("no tokens").empty());
}

// Each thread renders from its own copy of the context with a different time zone, and compares
// against its zone's expected text. Etc/GMT-1 is one hour ahead of UTC under the tz sign
// convention, so 13:45 becomes 14:45.
TEST(TokenRenderer, RendersTheSameOnManyThreads)
{
    const RenderContext context = standardContext();
    const std::string content = "{date +1d EEEE d MMMM}|{time HH:mm}|{snippet sig}|{Name|upper}";
    const std::string expected = TokenRenderer::render(content, context).text();
    EXPECT_EQ(expected, "Friday 1 March|13:45|-- Ann| ANN ");
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            RenderContext own = context;
            own.timeZone = t % 2 == 0 ? "UTC" : "Etc/GMT-1";
            const std::string want = t % 2 == 0 ? expected : "Friday 1 March|14:45|-- Ann| ANN ";
            for (int i = 0; i < 200; ++i) {
                if (TokenRenderer::render(content, own).text() != want) {
                    // Each thread writes only its own element, so the counts need no lock and are
                    // read only after every join.
                    ++mismatches[static_cast<std::size_t>(t)];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}
