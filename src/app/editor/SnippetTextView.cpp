// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/SnippetTextView.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QTextBlock>

#include <utility>

#include "app/editor/SpellChecker.h"
#include "app/editor/TokenRanges.h"
#include "ui/Appearance.h"
#include "ui/Palette.h"
#include "ui/Typo.h"

namespace typlark::app {

namespace {

// Words for spelling: letters with inner apostrophes.
const QRegularExpression& wordPattern()
{
    // Matches either a single letter, or a letter followed by letters, marks or apostrophes that
    // ends on a letter or mark. So "don't" matches whole, while the trailing apostrophe of "dogs'"
    // is left out.
    static const QRegularExpression pattern(QStringLiteral("[\\p{L}][\\p{L}\\p{M}']*[\\p{L}\\p{M}]|[\\p{L}]"));
    return pattern;
}

QFont baseFont(const SnippetTextView::Options& options)
{
    // The base text face follows the monospaced option.
    return ui::Typo::font(options.fontSize, QFont::Normal,
                          options.monospaced ? ui::Typo::Design::Monospaced : ui::Typo::Design::Default);
}

// Tokens are one point smaller than the text, in the monospaced face.
QFont tokenFont(const SnippetTextView::Options& options)
{
    // Never smaller than 1 point. For example, 15 gives 14, and 1.5 gives 1.
    return ui::Typo::font(std::max(1.0, options.fontSize - 1), QFont::Medium, ui::Typo::Design::Monospaced);
}

} // namespace

TokenHighlighter::TokenHighlighter(QTextDocument* document, const SpellChecker* spelling)
    : QSyntaxHighlighter(document)
    , m_spelling(spelling)
{
}

void TokenHighlighter::setSpelling(const SpellChecker* spelling)
{
    // Rehighlights only when the pointer actually differs.
    if (spelling != m_spelling) {
        m_spelling = spelling;
        rehighlight();
    }
}

void TokenHighlighter::setHighlightTokens(bool on)
{
    // Does not rehighlight itself; setOptions calls rehighlight afterwards.
    m_highlight = on;
}

void TokenHighlighter::setTokenFont(const QFont& font)
{
    m_tokenFont = font;
}

void TokenHighlighter::setColors(const QColor& token, const QColor& tokenWash, const QColor& cursor,
                                 const QColor& cursorWash)
{
    // Stores the colours only; applyColors rehighlights right after.
    m_token = token;
    m_tokenWash = tokenWash;
    m_cursor = cursor;
    m_cursorWash = cursorWash;
}

void TokenHighlighter::highlightBlock(const QString& text)
{
    // Token ranges are computed even when highlighting is off, because the spelling pass skips
    // words that start inside a token.
    const auto tokens = tokenRanges(text);
    if (m_highlight) {
        for (const auto& token : tokens) {
            QTextCharFormat format;
            format.setForeground(token.cursor ? m_cursor : m_token);
            format.setBackground(token.cursor ? m_cursorWash : m_tokenWash);
            format.setFont(m_tokenFont);
            setFormat(token.start, token.length, format);
        }
    }
    // Without a dictionary that reports itself available, only the token formats are applied.
    if (!m_spelling || !m_spelling->available()) {
        return;
    }
    const auto insideToken = [&](int at) {
        for (const auto& token : tokens) {
            // Only the word's first character is tested against each token's range.
            if (at >= token.start && at < token.start + token.length) {
                return true;
            }
        }
        return false;
    };
    auto words = wordPattern().globalMatch(text);
    while (words.hasNext()) {
        const auto match = words.next();
        if (insideToken(static_cast<int>(match.capturedStart()))) {
            continue;
        }
        if (!m_spelling->isCorrect(match.captured().toStdString())) {
            // Starts from the format already set at that position in this pass, and adds only the
            // red spell-check underline.
            QTextCharFormat wrong = format(static_cast<int>(match.capturedStart()));
            wrong.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
            wrong.setUnderlineColor(QColor(0xE0, 0x30, 0x30));
            setFormat(static_cast<int>(match.capturedStart()), static_cast<int>(match.capturedLength()), wrong);
        }
    }
}

// The view keeps the pointer for its context menu. The highlighter rehighlights only if the
// pointer changed.
void SnippetTextView::setSpelling(SpellChecker* spelling)
{
    m_spelling = spelling;
    m_highlighter->setSpelling(spelling);
}

SnippetTextView::SnippetTextView(const QString& text, Options options, SpellChecker* spelling, QWidget* parent)
    : QTextEdit(parent)
    , m_spelling(spelling)
    , m_options(options)
{
    setObjectName(QStringLiteral("snippetContent"));
    setAccessibleName(QStringLiteral("Content"));
    setFrameShape(QFrame::NoFrame);
    setAcceptRichText(false);
    setFont(baseFont(options));
    document()->setDocumentMargin(0);
    setViewportMargins(14, 12, 14, 12);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setReadOnly(!options.editable);
    setTextInteractionFlags(options.editable ? Qt::TextEditorInteraction
                                             : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    viewport()->setAutoFillBackground(false);
    // The highlighter must exist before applyColors and replaceText, since both use it.
    m_highlighter = new TokenHighlighter(document(), spelling);
    m_highlighter->setHighlightTokens(options.highlightTokens);
    m_highlighter->setTokenFont(tokenFont(options));
    applyColors();
    replaceText(text);
    // Connected after the first text is in place. The handler ignores changes made by replaceText,
    // and emits contentEdited only when the plain text differs from m_content, because
    // highlighting alone also fires textChanged.
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (m_settingContent) {
            return;
        }
        QString text = toPlainText();
        if (text != m_content) {
            m_content = std::move(text);
            emit contentEdited(m_content);
        }
    });
}

void SnippetTextView::setOptions(const Options& options)
{
    if (options == m_options) {
        return;
    }
    // std::exchange keeps the old options so that only the parts that changed are reapplied.
    const Options before = std::exchange(m_options, options);
    if (options.fontSize != before.fontSize || options.monospaced != before.monospaced) {
        setFont(baseFont(options));
        m_highlighter->setTokenFont(tokenFont(options));
    }
    if (options.editable != before.editable) {
        setReadOnly(!options.editable);
        setTextInteractionFlags(options.editable ? Qt::TextEditorInteraction
                                                 : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    m_highlighter->setHighlightTokens(options.highlightTokens);
    // Always rehighlights, since the token flag or token font may have changed.
    m_highlighter->rehighlight();
}

void SnippetTextView::replaceText(const QString& text)
{
    m_settingContent = true;
    // With undo switched off, setPlainText becomes no undo step, and the undo stack is cleared.
    setUndoRedoEnabled(false);
    setPlainText(text);
    // Stored as the document gives it back, so the next comparison in the textChanged handler
    // finds no difference.
    m_content = toPlainText();
    QTextBlockFormat spaced;
    // LineDistanceHeight adds 4 px between lines. It is merged into every block of the document.
    spaced.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    all.mergeBlockFormat(spaced);
    // Typed and pasted lines take the format of the block they start in.
    setUndoRedoEnabled(true);
    m_settingContent = false;
}

void SnippetTextView::applyColors()
{
    const ui::Appearance appearance = ui::appearanceOf(*this);
    QPalette p = palette();
    // A transparent base lets the pane's own background show through, since the viewport does not
    // fill itself.
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, ui::Palette::ink.resolved(appearance));
    setPalette(p);
    // Ordinary tokens use accent on a tint wash. Cursor tokens use amber on a soft amber wash.
    m_highlighter->setColors(ui::Palette::accent.resolved(appearance), ui::Palette::tint.resolved(appearance),
                             ui::Palette::amber.resolved(appearance), ui::Palette::amberSoft.resolved(appearance));
    m_highlighter->rehighlight();
}

void SnippetTextView::changeEvent(QEvent* event)
{
    QTextEdit::changeEvent(event);
    // A new appearance: new token colours (applyColors sets the text colour,
    // so its own palette change ends here).
    if (event->type() == QEvent::PaletteChange && m_highlighter
        && palette().color(QPalette::Text) != ui::Palette::ink.resolved(ui::appearanceOf(*this))) {
        // The null check covers palette changes that arrive before the constructor has made the
        // highlighter.
        applyColors();
    }
}

void SnippetTextView::setContent(const QString& text)
{
    if (toPlainText() == text) {
        return;
    }
    const int at = textCursor().position();
    replaceText(text);
    QTextCursor cursor = textCursor();
    // characterCount counts the final paragraph separator, so the last valid caret position is one
    // less. For example, "abc" gives 4, so a caret that was at 10 lands at 3.
    cursor.setPosition(std::min(at, static_cast<int>(document()->characterCount()) - 1));
    setTextCursor(cursor);
}

void SnippetTextView::insertTemplate(const QString& templateText)
{
    if (!isReadOnly()) {
        const CaretInsertion insertion = caretInsertion(templateText);
        QTextCursor cursor = textCursor();
        // Starts at the left end of any selection, which insertText replaces. For example, a
        // selection from 5 to 9 with a caret offset of 3 leaves the caret at 8.
        const int start = std::min(cursor.position(), cursor.anchor());
        cursor.beginEditBlock();
        cursor.insertText(insertion.text);
        cursor.endEditBlock();
        cursor.setPosition(std::max(0, start + insertion.caret));
        setTextCursor(cursor);
    }
    setFocus(Qt::OtherFocusReason);
}

void SnippetTextView::keyPressEvent(QKeyEvent* event)
{
    // Escape while writing a snippet must not close the editor.
    if (event->key() == Qt::Key_Escape) {
        // Accepting the key keeps Escape from reaching the parent.
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void SnippetTextView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu(event->pos());
    QTextCursor cursor = cursorForPosition(event->pos());
    cursor.select(QTextCursor::WordUnderCursor);
    const QString word = cursor.selectedText();
    if (m_spelling && m_spelling->available() && !word.isEmpty() && !m_spelling->isCorrect(word.toStdString())
        && !isReadOnly()) {
        // Each insertAction before the first standard action keeps insertion order. The menu
        // reads: suggestions, Add to Dictionary, a separator, then the standard actions.
        QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().first();
        const auto suggestions = m_spelling->suggestions(word.toStdString());
        for (const auto& suggestion : suggestions) {
            auto* action = new QAction(QString::fromStdString(suggestion), menu);
            connect(action, &QAction::triggered, this, [this, cursor, text = QString::fromStdString(suggestion)] {
                // The captured cursor still selects the clicked word, so inserting the suggestion
                // replaces it.
                QTextCursor replace = cursor;
                replace.insertText(text);
            });
            menu->insertAction(first, action);
        }
        auto* add = new QAction(QStringLiteral("Add to Dictionary"), menu);
        connect(add, &QAction::triggered, this, [this, word] {
            m_spelling->addWord(word.toStdString());
            // Rehighlighted so the newly added word loses its underline.
            m_highlighter->rehighlight();
        });
        menu->insertAction(first, add);
        menu->insertSeparator(first);
    }
    // The menu frees itself once closed, and popup does not block.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace typlark::app
