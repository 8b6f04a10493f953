// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QSyntaxHighlighter>
#include <QTextEdit>

namespace typlark::app {

class SpellChecker;

// Colours the {tokens} of one block (a token never crosses a line feed, so
// a block is all it needs) and underlines misspelled words outside them.
class TokenHighlighter : public QSyntaxHighlighter {
public:
    TokenHighlighter(QTextDocument* document, const SpellChecker* spelling);

    // Colours the whole text again with the new dictionary.
    void setSpelling(const SpellChecker* spelling);
    void setHighlightTokens(bool on);
    void setTokenFont(const QFont& font);
    void setColors(const QColor& token, const QColor& tokenWash, const QColor& cursor, const QColor& cursorWash);

protected:
    void highlightBlock(const QString& text) override;

private:
    const SpellChecker* m_spelling;
    bool m_highlight = true;
    QFont m_tokenFont;
    QColor m_token, m_tokenWash, m_cursor, m_cursorWash;
};

// The content editor of the detail pane: plain text with undo, tokens
// coloured as typed, spelling underlined but never corrected, no smart
// quotes or dashes, lines 4 px apart (a QTextEdit: the plain-text layout
// knows no line spacing). Read-only for a pack's snippet (still selectable).
class SnippetTextView : public QTextEdit {
    Q_OBJECT
public:
    struct Options {
        double fontSize = 15;
        bool monospaced = false;
        bool highlightTokens = true;
        bool editable = true;
        bool operator==(const Options&) const = default;
    };

    SnippetTextView(const QString& text, Options options, SpellChecker* spelling, QWidget* parent = nullptr);

    // The appearance settings changed: the text is set in the new font and
    // coloured (or not) again at once; the caret and the undo steps stay.
    void setOptions(const Options& options);
    const Options& options() const { return m_options; }
    // Sets the text from outside when it differs; the caret keeps its place,
    // or goes to the end when the text got shorter than that.
    void setContent(const QString& text);
    // Inserts a palette template at the caret as one undo step: the caret
    // marker is removed and the caret left where it stood. Nothing happens
    // when the view is read-only. The view takes the focus either way.
    void insertTemplate(const QString& templateText);
    TokenHighlighter& highlighter() { return *m_highlighter; }
    // A dictionary that arrived after the view was made.
    void setSpelling(SpellChecker* spelling);

    // The space between two lines, in pixels.
    static constexpr qreal lineSpacing = 4;

signals:
    void contentEdited(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColors();
    // Replaces the whole text, with the line spacing, as no undo step.
    void replaceText(const QString& text);

    SpellChecker* m_spelling;
    Options m_options;
    TokenHighlighter* m_highlighter;
    bool m_settingContent = false;
    // The text last set or edited: a change of colours alone (highlighting
    // again) also says the text changed.
    QString m_content;
};

// The link from the token palette to the content editor on screen; the pane
// points it at each new editor.
class CaretHandle {
public:
    void setTextView(SnippetTextView* view) { m_view = view; }
    SnippetTextView* textView() const { return m_view; }
    void insert(const QString& templateText)
    {
        if (m_view) {
            m_view->insertTemplate(templateText);
        }
    }

private:
    QPointer<SnippetTextView> m_view;
};

} // namespace typlark::app
