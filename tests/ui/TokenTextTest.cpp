// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextDocument>

#include "ui/Palette.h"
#include "ui/TokenText.h"

using namespace typlark::ui;
using TokenText::RunKind;

namespace {

// Runs written as text: plain as is, tokens as <t:..>, caret tokens as <c:..>.
std::string describe(const std::vector<TokenText::Run>& runs)
{
    // Each run is written on its own, so neighbouring runs stay apart and an empty token shows as
    // <t:>.
    std::string out;
    for (const auto& r : runs) {
        const std::string t = r.text.toStdString();
        switch (r.kind) {
        case RunKind::Plain:
            out += "[" + t + "]";
            break;
        case RunKind::Token:
            out += "<t:" + t + ">";
            break;
        case RunKind::Cursor:
            out += "<c:" + t + ">";
            break;
        }
    }
    return out;
}

} // namespace

TEST(TokenText, ColouringRanges)
{
    struct Case {
        const char* text;
        const char* runs;
    };
    // Braces mark tokens, and only the exact word cursor, in any letter case, becomes a cursor
    // run; with spaces around it, it stays a token. Braces don't nest: "{a{b}c}" closes at the
    // first '}' and leaves "c}" as plain text. An unclosed '{' stays plain, and a token may span a
    // line break.
    const Case cases[] = {
        {"", ""},
        {"plain text", "[plain text]"},
        {"Hi {Name}, sending the {date +3d MMM d} draft. {cursor}",
         "[Hi ]<t:Name>[, sending the ]<t:date +3d MMM d>[ draft. ]<c:cursor>"},
        {"{CURSOR}{Cursor}", "<c:CURSOR><c:Cursor>"},
        {"{ cursor }", "<t: cursor >"},
        {"a{}b", "[a]<t:>[b]"},
        {"{a{b}c}", "<t:a{b>[c}]"},
        {"x {open", "[x {open]"},
        {"{a} {b", "<t:a>[ {b]"},
        {"}a{", "[}a{]"},
        {"{line\nbreak}", "<t:line\nbreak>"},
        {"{\u0301x}", "[{\u0301x}]"}, // a brace with a combining mark is no brace
        {"{x}\u0301}", "<t:x}\u0301>"}, // a marked closing brace is text too
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(TokenText::attributed(QString::fromUtf8(c.text))), c.runs) << c.text;
    }
}

TEST(TokenText, SampledForm)
{
    struct Case {
        const char* text;
        const char* sampled;
    };
    // In the sampled form, tokens become angle-bracketed and cursor tokens vanish. Empty braces
    // stay literal, although attributed() turns "a{}b" into an empty token.
    const Case cases[] = {
        {"Dear {Name},{CURSOR} see you", "Dear <Name>, see you"},
        {"{}", "{}"},
        {"{a{b}", "<a{b>"},
        {"{Cursor}x{cursor}", "x"},
        {"a {multi\nline} b", "a <multi\nline> b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TokenText::sampled(QString::fromUtf8(c.text)), QString::fromUtf8(c.sampled)) << c.text;
    }
}

TEST(TokenText, StylesTokensInADocument)
{
    QTextDocument doc;
    QTextCursor cursor(&doc);
    // Inserting drops the braces, leaving "Hi Name cursor" as 14 plain characters, each carrying a
    // per-run format.
    TokenText::insert(cursor, QStringLiteral("Hi {Name} {cursor}"), Appearance::Dark);
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("Hi Name cursor"));
    QTextCursor probe(&doc);
    // A cursor's char format is that of the character just before it. Position 4 reads 'N',
    // position 9 reads the 'c' of "cursor", and position 2 reads 'i'.
    probe.setPosition(4); // inside "Name"
    EXPECT_EQ(probe.charFormat().foreground().color(), resolve(Palette::link, Appearance::Dark));
    EXPECT_EQ(probe.charFormat().background().color(), resolve(Palette::tint, Appearance::Dark));
    probe.setPosition(9); // inside "cursor"
    EXPECT_EQ(probe.charFormat().foreground().color(), resolve(Palette::warnInk, Appearance::Dark));
    probe.setPosition(2); // plain
    // Plain runs set no background brush, so no tint shows behind them.
    EXPECT_EQ(probe.charFormat().background().style(), Qt::NoBrush);
}
