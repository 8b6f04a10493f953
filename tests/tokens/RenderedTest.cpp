// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <unordered_set>

#include "TestContext.h"
#include "tokens/TokenRenderer.h"

using namespace typlark::tokens;
using namespace typlark::tokens::test;

// Even empty content yields one empty text segment, and the result equals a default Rendered, so a
// default-constructed value is the render of empty content.
TEST(Rendered, EmptyContentIsOneEmptyTextSegment)
{
    const Rendered r = TokenRenderer::render("", fixedContext());
    EXPECT_EQ(r.segments(), std::vector<Segment>{Segment::text("")});
    EXPECT_EQ(r.text(), "");
    EXPECT_EQ(r.caretOffsetFromEnd(), 0);
    EXPECT_TRUE(r.unresolved().empty());
    EXPECT_FALSE(r.pressesKeys());
    EXPECT_EQ(r, Rendered());
}

// The caret offset counts what follows the first cursor tag, and later cursors are dropped. The
// tag name is case-insensitive. A CR LF pair counts as one, so "a{cursor}\r\nb" leaves an offset
// of 2.
TEST(Rendered, CaretOffsetCountsCharactersAfterTheFirstCursor)
{
    struct Case {
        std::string content;
        std::string text;
        std::int64_t offset;
    };
    const Case cases[] = {
        {"A{cursor}BC", "ABC", 2},
        {"{cursor}X{cursor}Y", "XY", 2},
        {"no cursor", "no cursor", 0},
        {"end{cursor}", "end", 0},
        {"{Cursor}e\xCC\x81\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB",
         "e\xCC\x81\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", 2},
        {"a{cursor}\r\nb", "a\r\nb", 2},
        // Content may hold the marker itself: it is read as the cursor.
        {"x" + cursor + "yz", "xyz", 2},
    };
    for (const Case& c : cases) {
        const Rendered r = TokenRenderer::render(c.content, fixedContext());
        EXPECT_EQ(r.text(), c.text) << c.content;
        EXPECT_EQ(r.caretOffsetFromEnd(), c.offset) << c.content;
    }
}

// A key after the cursor counts as its name plus two markers: for tab, 3 + 2 = 5. The cursor
// itself leaves no empty text segment.
TEST(Rendered, CaretOffsetCountsKeyPressesAsTheirNamePlusTwoMarkers)
{
    const RenderContext context = fixedContext();
    const Rendered r = TokenRenderer::render("{cursor}{key tab}", context);
    EXPECT_EQ(r.caretOffsetFromEnd(), 5);
    EXPECT_EQ(r.segments(), std::vector<Segment>{Segment::key("tab")});

    // Two keys in a row stay two key segments rather than merging into one.
    const Rendered twice = TokenRenderer::render("{key tab}{key tab}", context);
    EXPECT_EQ(twice.segments(), (std::vector<Segment>{Segment::key("tab"), Segment::key("tab")}));
    EXPECT_EQ(twice.text(), "");
    EXPECT_TRUE(twice.pressesKeys());

    // After the cursor come "c" (1), the return key (6 + 2 = 8) and "d" (1), so the offset is 10.
    EXPECT_EQ(TokenRenderer::render("ab{cursor}c{key return}d", context).caretOffsetFromEnd(), 1 + 8 + 1);
}

// Marker characters written straight into the content split the output like {key} tags. An empty
// pair gives a key segment with an empty name. A lone open marker is removed and splits the text,
// and content that is only an open marker gives no segments at all. A lone close marker stays as
// text.
TEST(Rendered, MarkersWrittenInTheContentSplitLikeKeyTokens)
{
    const RenderContext context = fixedContext();
    EXPECT_EQ(TokenRenderer::render("a" + keyOpen + "tab" + keyClose + "b", context).segments(),
              (std::vector<Segment>{Segment::text("a"), Segment::key("tab"), Segment::text("b")}));
    EXPECT_EQ(TokenRenderer::render("a" + keyOpen + keyClose, context).segments(),
              (std::vector<Segment>{Segment::text("a"), Segment::key("")}));
    // An unterminated key marker is dropped alone.
    EXPECT_EQ(TokenRenderer::render("a" + keyOpen + "b", context).segments(),
              (std::vector<Segment>{Segment::text("a"), Segment::text("b")}));
    EXPECT_TRUE(TokenRenderer::render(keyOpen, context).segments().empty());
    EXPECT_EQ(TokenRenderer::render(keyClose + "x", context).segments(),
              std::vector<Segment>{Segment::text(keyClose + "x")});
}

// Equality covers segments, caret offset and unresolved labels, so moving the cursor makes two
// renders unequal. Equal values hash equally. A text segment and a key segment with the same
// string differ in both equality and hash, and text() of a key segment is nullopt.
TEST(Rendered, EqualityAndHashing)
{
    const RenderContext context = fixedContext();
    const Rendered a = TokenRenderer::render("x{key tab}{cursor}y{Missing}", context);
    const Rendered b = TokenRenderer::render("x{key tab}{cursor}y{Missing}", context);
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Rendered>{}(a), std::hash<Rendered>{}(b));
    EXPECT_NE(a, TokenRenderer::render("x{key tab}y{cursor}{Missing}", context));

    EXPECT_NE(Segment::text("tab"), Segment::key("tab"));
    EXPECT_NE(std::hash<Segment>{}(Segment::text("tab")), std::hash<Segment>{}(Segment::key("tab")));
    EXPECT_EQ(Segment::text("tab").text(), std::optional<std::string>("tab"));
    EXPECT_EQ(Segment::key("tab").text(), std::nullopt);

    // a and b are equal, so the set holds only them and the ofText value.
    const std::unordered_set<Rendered> set{a, b, Rendered::ofText("x", 0, {})};
    EXPECT_EQ(set.size(), 2u);

    // The constructor takes segments, caret offset and unresolved labels directly. ofText wraps a
    // string in one text segment.
    const Rendered made({Segment::text("a"), Segment::key("tab"), Segment::text("b")}, 1, {"Q"});
    EXPECT_EQ(made.text(), "ab");
    EXPECT_EQ(Rendered::ofText("ab", 1, {"Q"}).segments(), std::vector<Segment>{Segment::text("ab")});
}
