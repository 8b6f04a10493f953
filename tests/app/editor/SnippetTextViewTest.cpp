// SPDX-License-Identifier: GPL-3.0-or-later
// The content editor offscreen: misspellings underlined outside tokens,
// lines 4 px apart however they came in, palette inserts at the caret as
// one undo step, nothing inserted into a read-only snippet.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "TempDir.h"
#include "app/editor/SnippetTextView.h"
#include "app/editor/SpellChecker.h"

using typlark::app::SnippetTextView;
using typlark::app::SpellChecker;

namespace {

// The underline the highlighter put on the characters [start, start + length).
bool underlined(const SnippetTextView& view, int start, int length)
{
    // Converts the document offset to one inside its block, then looks for a spell-check-underline
    // range in the block layout's formats that covers the whole span. For example, the second
    // "teh" in the test text is at document offset 32, in a block that starts at 28, so from is 4.
    const QTextBlock block = view.document()->findBlock(start);
    const int from = start - block.position();
    for (const auto& range : block.layout()->formats()) {
        if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline && range.start <= from
            && range.start + range.length >= from + length) {
            return true;
        }
    }
    return false;
}

void expectSpaced(const SnippetTextView& view)
{
    // Every block must use fixed line distance with lineHeight equal to
    // SnippetTextView::lineSpacing. A failure prints the offending block's text.
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        EXPECT_EQ(block.blockFormat().lineHeightType(), QTextBlockFormat::LineDistanceHeight)
            << block.text().toStdString();
        EXPECT_EQ(block.blockFormat().lineHeight(), SnippetTextView::lineSpacing) << block.text().toStdString();
    }
}

} // namespace

TEST(SnippetTextView, MisspellingsOutsideTokensAreUnderlined)
{
    const typlark::test::TempDir dir;
    // The personal word list is a path inside a temporary directory.
    SpellChecker spelling("en_US", (dir / "words.txt").string());
    if (!spelling.available()) {
        // Without an en_US dictionary on the machine, the spelling checks below cannot run.
        GTEST_SKIP() << "no en_US dictionary in /usr/share/hunspell";
    }
    const QString text = QStringLiteral("I saw teh cat {date} {tehx}\nand teh dog");
    SnippetTextView view(text, {}, &spelling);
    view.resize(500, 200);
    view.show();
    // Processing events lets the highlighter run before the formats are read.
    QApplication::processEvents();

    EXPECT_TRUE(underlined(view, static_cast<int>(text.indexOf("teh")), 3));
    EXPECT_FALSE(underlined(view, static_cast<int>(text.indexOf("cat")), 3));
    EXPECT_FALSE(underlined(view, static_cast<int>(text.indexOf("date")), 4));
    // "tehx" is misspelled but sits inside braces, so it counts as a token and gets no underline.
    EXPECT_FALSE(underlined(view, static_cast<int>(text.indexOf("tehx")), 4));
    // lastIndexOf finds the "teh" on the second line. The one inside "{tehx}" comes earlier.
    EXPECT_TRUE(underlined(view, static_cast<int>(text.lastIndexOf("teh")), 3));
    // Underlined, never corrected.
    EXPECT_EQ(view.toPlainText(), text);

    // "Add to Dictionary" takes the underline away.
    spelling.addWord("teh");
    // The highlighter is rerun explicitly so the new word is taken into account.
    view.highlighter().rehighlight();
    EXPECT_FALSE(underlined(view, static_cast<int>(text.indexOf("teh")), 3));
}

TEST(SnippetTextView, LinesAreFourPixelsApartHoweverTheyCameIn)
{
    SnippetTextView view(QStringLiteral("one\ntwo"), {}, nullptr);
    view.resize(400, 300);
    view.show();
    QApplication::processEvents();
    expectSpaced(view);

    // The distance from one line to the next is the line's height plus 4.
    const auto* layout = view.document()->documentLayout();
    const QTextBlock first = view.document()->begin();
    // The step is the distance between the tops of two consecutive blocks. It must equal the first
    // line's height plus lineSpacing, within half a pixel.
    const qreal step = layout->blockBoundingRect(first.next()).top() - layout->blockBoundingRect(first).top();
    EXPECT_NEAR(step, first.layout()->lineAt(0).height() + SnippetTextView::lineSpacing, 0.5);

    // Typed, pasted, and set from outside.
    view.setFocus();
    view.moveCursor(QTextCursor::End);
    // Return typed by key makes one new block and the pasted text makes two more: one, two, three,
    // four, five.
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::keyClicks(&view, "three");
    view.insertPlainText(QStringLiteral("\nfour\nfive"));
    EXPECT_EQ(view.document()->blockCount(), 5);
    expectSpaced(view);
    view.setContent(QStringLiteral("six\nseven"));
    expectSpaced(view);
    // Setting the text is no step to undo.
    EXPECT_FALSE(view.document()->isUndoAvailable());
}

TEST(SnippetTextView, PaletteInsertsAtTheCaretAsOneUndoStep)
{
    // selectFrom and selectTo set the selection before inserting, and caret is where the cursor
    // must end up.
    struct Case {
        const char* text;
        int selectFrom;
        int selectTo;
        const char* insert;
        const char* expected;
        int caret;
    };
    // Worked cases: inserting "{date}" at 3 gives a caret of 3 + 6 = 9. The ‸ marks the caret, so
    // "{#Section}" (10 characters) leaves it at 13. "{clipboard}" (11 characters) replaces "there"
    // (3 to 8) and leaves it at 14.
    const Case cases[] = {
        {"Hi !", 3, 3, "{date}", "Hi {date}!", 9},
        {"Hi !", 3, 3, "{#Section}‸{/}", "Hi {#Section}{/}!", 13},
        {"Hi there!", 3, 8, "{clipboard}", "Hi {clipboard}!", 14},
    };
    for (const auto& c : cases) {
        SnippetTextView view(QString::fromUtf8(c.text), {}, nullptr);
        QTextCursor cursor = view.textCursor();
        cursor.setPosition(c.selectFrom);
        cursor.setPosition(c.selectTo, QTextCursor::KeepAnchor);
        view.setTextCursor(cursor);
        view.insertTemplate(QString::fromUtf8(c.insert));
        EXPECT_EQ(view.toPlainText(), QString::fromUtf8(c.expected)) << c.insert;
        EXPECT_EQ(view.textCursor().position(), c.caret) << c.insert;
        // A single undo must bring back the original text, which shows the insert was one undo
        // step.
        view.undo();
        EXPECT_EQ(view.toPlainText(), QString::fromUtf8(c.text)) << c.insert;
    }

    // This view is built with an options value other than the empty one used above. insertTemplate
    // must leave its text unchanged.
    SnippetTextView readOnly(QStringLiteral("Pack text"), {15, false, true, false}, nullptr);
    readOnly.insertTemplate(QStringLiteral("{date}"));
    EXPECT_EQ(readOnly.toPlainText(), QStringLiteral("Pack text"));
}
