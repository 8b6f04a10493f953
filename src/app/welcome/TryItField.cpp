// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/welcome/TryItField.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

#include "app/welcome/TryItModel.h"
#include "core/Unicode.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/Typo.h"

namespace typlark::app {

// A match and where the character that completed it ends in the field.
struct MatchAt {
    matcher::Match match;
    // Offset in UTF-16 units just past the completing character; apply() replaces the span that
    // ends here, not the span around the caret.
    int end = 0;
};

namespace {

// Measures a UTF-8 string in the units that QTextCursor positions count, so the result can be
// added to or compared with document positions.
int utf16(std::string_view text)
{
    return static_cast<int>(core::unicode::utf16Length(text));
}

// The UTF-16 length of the last `count` characters of text.
int tailLength(const std::string& text, std::int64_t count)
{
    // Walks graphemes from the back, so a count above the total sums the whole text: "ab" with
    // count 1 gives 1, with count 5 gives 2.
    const auto characters = core::unicode::graphemes(text);
    int length = 0;
    for (std::int64_t i = 0; i < count && i < static_cast<std::int64_t>(characters.size()); ++i) {
        length += utf16(characters[characters.size() - 1 - static_cast<std::size_t>(i)]);
    }
    return length;
}

} // namespace

// m_appliedType starts at the model's current token, so a type request made before the field
// existed is not replayed. m_appliedClear starts at 0, so a clear already requested is still
// carried out by the applyRequests() call at the end.
TryItField::TryItField(TryItModel& model, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_model(model)
    , m_appliedType(model.typeRequest().token)
{
    setAccessibleName(QStringLiteral("Try it here"));
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(false);
    setUndoRedoEnabled(true);
    setFont(ui::Typo::mono());
    setViewportMargins(10 - 4, 9 - 4, 10 - 4, 9 - 4);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    applyColours();
    // Every document change, undo included, reaches edited(); changes this class makes itself set
    // m_applying first so they are not fed back.
    connect(this, &QPlainTextEdit::textChanged, this, [this] { edited(); });
    m_subscription = m_model.changed.subscribe([this] { applyRequests(); });
    applyRequests();
}

TryItField::~TryItField() = default;

// Base is transparent so the parent's painting shows through, to match the auto-fill that is
// turned off; selected text keeps the ink colour over the selection token.
void TryItField::applyColours()
{
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, ui::tokenColor(*this, ui::Palette::ink));
    pal.setColor(QPalette::Highlight, ui::tokenColor(*this, ui::Palette::selection));
    pal.setColor(QPalette::HighlightedText, ui::tokenColor(*this, ui::Palette::ink));
    setPalette(pal);
}

void TryItField::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_applying) {
        // The colours follow the appearance; guard against our own change.
        m_applying = true;
        applyColours();
        m_applying = false;
    }
}

// Each request carries a counter and is acted on only when it differs from the last one handled,
// so it runs once however often changed fires, including the publishes from this field's own
// setText and setNote. Clear runs before type, so a clear and a type seen together end with the
// typed text.
void TryItField::applyRequests()
{
    if (m_model.clearToken() != m_appliedClear) {
        m_appliedClear = m_model.clearToken();
        replaceAll({});
    }
    if (m_model.typeRequest().token != m_appliedType) {
        m_appliedType = m_model.typeRequest().token;
        type(QString::fromStdString(m_model.typeRequest().text));
    }
}

bool TryItField::focusNextPrevChild(bool)
{
    // Tab belongs to the model and Shift+Tab to nothing.
    return false;
}

// KeypadModifier is stripped so Tab reported with it still counts as unmodified; Tab with Ctrl or
// Alt goes to QPlainTextEdit's own handling.
void TryItField::keyPressEvent(QKeyEvent* event)
{
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() == Qt::Key_Backtab || (event->key() == Qt::Key_Tab && (mods & Qt::ShiftModifier))) {
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Tab && mods == Qt::NoModifier) {
        tab();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// The tab is never inserted, so the match ends at the selection start. settle() runs with or
// without a match, and the result is always true.
bool TryItField::tab()
{
    if (auto match = m_model.feed("\t")) {
        apply(MatchAt{*match, textCursor().selectionStart()});
    }
    settle();
    return true;
}

// m_known is the text as last settled; comparing it with the new text tells feed() what the user
// did.
void TryItField::edited()
{
    if (m_applying) {
        return;
    }
    feed(m_known, toPlainText());
    settle();
}

// An empty field also drops the note, so a field emptied by hand loses its hint or refusal.
void TryItField::settle()
{
    m_known = toPlainText();
    m_model.setText(m_known.toStdString());
    if (m_known.isEmpty()) {
        m_model.setNote(std::nullopt);
    }
}

// Three cases by grapheme list. If now extends old, the new characters are fed; if now is a prefix
// of old, the difference is backspaced; anything else, such as an edit in the middle, resets the
// matcher. E.g. "ab" to "abc" feeds "c", "abc" to "a" backspaces 2, and "abc" to "xbc" resets.
void TryItField::feed(const QString& old, const QString& now)
{
    const auto before = core::unicode::graphemes(old.toStdString());
    const auto after = core::unicode::graphemes(now.toStdString());
    if (after.size() >= before.size() && std::equal(before.begin(), before.end(), after.begin())) {
        // Typing, a paste or an example: one character at a time, up to the
        // first match. The characters after it are not fed, and the match
        // replaces what it was typed with, wherever the caret ended up.
        int end = utf16(old.toStdString());
        // end grows by each fed character, so it marks where that character ends: old "sig" (3
        // units) plus a fed space gives end 4.
        for (std::size_t i = before.size(); i < after.size(); ++i) {
            end += utf16(after[i]);
            if (auto match = m_model.feed(after[i])) {
                apply(MatchAt{*match, end});
                return;
            }
        }
        return;
    }
    if (before.size() > after.size() && std::equal(after.begin(), after.end(), before.begin())) {
        m_model.backspace(static_cast<int>(before.size() - after.size()));
        return;
    }
    m_model.resetMatcher();
}

// A missing expansion means the model refused the match and set its note, so the text stays as
// typed.
void TryItField::apply(const MatchAt& at)
{
    const auto expansion = m_model.expansion(at.match);
    if (!expansion) {
        return;
    }
    const auto& match = at.match;
    // Tab never reaches the text; every other key was inserted before it
    // was fed.
    std::string span = match.typed;
    if (match.delimiter && !match.swallowsKey) {
        span += *match.delimiter;
    }
    // The min keeps start from going negative when the span is longer than the text before at.end.
    // E.g. typed "sig" and an unswallowed space: the span "sig " is 4, so at.end 10 gives start 6.
    const int length = std::min(at.end, utf16(span));
    const int start = at.end - length;
    std::string replacement = expansion->text;
    if (match.keepsDelimiter && match.delimiter) {
        replacement += *match.delimiter;
    }

    // m_applying stops textChanged from feeding the inserted expansion back to the model; the
    // caller's settle() records the result.
    m_applying = true;
    QTextCursor cursor(document());
    // One edit block makes the whole replacement a single undo step.
    cursor.beginEditBlock();
    cursor.setPosition(start);
    cursor.setPosition(at.end, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    format.setFont(ui::Typo::mono());
    cursor.insertText(QString::fromStdString(replacement), format);
    cursor.endEditBlock();
    m_applying = false;

    // The caret sits where the snippet puts it in its own text; a kept
    // delimiter follows that text, as it does in other applications.
    const int textLength = utf16(expansion->text);
    // The caret offset counts graphemes back from the end of expansion->text, not of the
    // replacement, so a kept delimiter is skipped. E.g. "()" with caretFromEnd 1 and start 6:
    // textLength 2, tail 1, caret 7, between the brackets.
    const int caret = start + textLength - std::min(textLength, tailLength(expansion->text, expansion->caretFromEnd));
    // With no caret offset the caret goes after the whole replacement, delimiter included.
    const int placed = expansion->caretFromEnd > 0 ? caret : start + utf16(replacement);
    QTextCursor moved = textCursor();
    moved.setPosition(placed);
    setTextCursor(moved);
    ensureCursorVisible();
}

// Appends at the end, with a space first when the last character is not whitespace; the insert
// goes through textChanged and is fed like typing. The hint is set only if no expansion happened,
// judged by the model's count.
void TryItField::type(const QString& text)
{
    if (text.isEmpty()) {
        return;
    }
    setFocus(Qt::OtherFocusReason);
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
    const QString current = toPlainText();
    const bool needsSpace = !current.isEmpty() && !current.back().isSpace();
    const int expansionsBefore = m_model.expansions();
    insertPlainText(needsSpace ? QStringLiteral(" ") + text : text);
    ensureCursorVisible();
    if (m_model.expansions() == expansionsBefore) {
        m_model.typed(text.toStdString());
    }
}

// Writes m_known and the model's text directly instead of feeding, and resets the matcher because
// its buffer refers to the old text.
void TryItField::replaceAll(const QString& text)
{
    m_applying = true;
    setPlainText(text);
    m_applying = false;
    m_known = text;
    m_model.resetMatcher();
    m_model.setText(text.toStdString());
    if (text.isEmpty()) {
        m_model.setNote(std::nullopt);
    }
    setFocus(Qt::OtherFocusReason);
}

} // namespace typlark::app
