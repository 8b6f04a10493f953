// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "TestContext.h"
#include "tokens/KeyToken.h"
#include "tokens/TokenRenderer.h"

using namespace typlark::tokens;
using namespace typlark::tokens::test;

// KeyToken::name trims surrounding whitespace, ignores case and inner spaces, and maps aliases to
// canonical names. For example, "Page Up" and "PgUp" both give "pageUp", and "f 5" gives "f5".
// Empty or blank text, modifier words such as "ctrl", chords such as "cmd+v", and "f" without a
// whole number give nullopt.
TEST(KeyToken, NamesAndAliases)
{
    struct Case {
        const char* spoken;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"tab", "tab"},
        {" Tab\t", "tab"},
        {"RETURN", "return"},
        {"enter", "enter"},
        {"Page Up", "pageUp"},
        {"pagedown", "pageDown"},
        {"PgUp", "pageUp"},
        {"pgdn", "pageDown"},
        {"forwardDelete", "forwardDelete"},
        {"Forward Delete", "forwardDelete"},
        {"fwddelete", "forwardDelete"},
        {"esc", "escape"},
        {"cr", "return"},
        {"spacebar", "space"},
        {"backspace", "delete"},
        {"del", "delete"},
        {"Up Arrow", "up"},
        {"downarrow", "down"},
        {"left arrow", "left"},
        {"RightArrow", "right"},
        {"home", "home"},
        {"End", "end"},
        {"F12", "f12"},
        {"f 5", "f5"},
        {"f+3", "f+3"},
        {"f", std::nullopt},
        {"fx", std::nullopt},
        {"f1.5", std::nullopt},
        {"cmd+v", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"ctrl", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyToken::name(c.spoken), c.expected) << '"' << c.spoken << '"';
    }
    // Every alias leads to a canonical name, and every canonical name to itself.
    for (const auto& [alias, name] : KeyToken::aliases()) {
        // Each alias target is checked against names, so an alias cannot point at a name the table
        // lacks.
        EXPECT_NE(std::find(KeyToken::names.begin(), KeyToken::names.end(), name), KeyToken::names.end()) << alias;
    }
    for (const std::string_view name : KeyToken::names) {
        // A canonical name passed back in returns itself, so name() can be run again on its own
        // output.
        EXPECT_EQ(KeyToken::name(name), std::string(name));
    }
    // The alias count is fixed here, so adding or removing an alias must also change this number.
    EXPECT_EQ(KeyToken::aliases().size(), 15u);
}

TEST(KeyToken, Preview)
{
    // preview gives the text a key would type: a tab, a newline or a space. Keys that type
    // nothing, such as escape or function keys, give an empty string.
    EXPECT_EQ(KeyToken::preview("tab"), "\t");
    EXPECT_EQ(KeyToken::preview("return"), "\n");
    EXPECT_EQ(KeyToken::preview("enter"), "\n");
    EXPECT_EQ(KeyToken::preview("space"), " ");
    EXPECT_EQ(KeyToken::preview("escape"), "");
    EXPECT_EQ(KeyToken::preview("f5"), "");
}

TEST(KeyToken, KeyTokensBecomeKeySegments)
{
    const RenderContext context = fixedContext();

    // A key token splits the output into text, key and text segments. text() joins only the text
    // segments, and pressesKeys reports that a key segment exists.
    const Rendered hi = TokenRenderer::render("Hi{key tab}there", context);
    EXPECT_EQ(hi.segments(), (std::vector<Segment>{Segment::text("Hi"), Segment::key("tab"), Segment::text("there")}));
    EXPECT_EQ(hi.text(), "Hithere");
    EXPECT_TRUE(hi.pressesKeys());

    // The tag name is case-insensitive. Adjacent keys leave no empty text segments between them,
    // so text() is empty.
    const Rendered keys = TokenRenderer::render("{key Page Up}{KEY f12}{key esc}", context);
    EXPECT_EQ(keys.segments(),
              (std::vector<Segment>{Segment::key("pageUp"), Segment::key("f12"), Segment::key("escape")}));
    EXPECT_EQ(keys.text(), "");

    // An unknown key renders as nothing and is not reported as unresolved.
    const Rendered unknown = TokenRenderer::render("a{key cmd+v}b{key}c", context);
    // An unknown key and a bare {key} both vanish, and the text around them merges into one
    // segment instead of three.
    EXPECT_EQ(unknown.segments(), (std::vector<Segment>{Segment::text("abc")}));
    EXPECT_TRUE(unknown.unresolved().empty());
    EXPECT_FALSE(unknown.pressesKeys());
}
