// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TokenText.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTextCursor>

#include "ui/Palette.h"
#include "ui/Typo.h"

namespace typlark::ui::TokenText {

namespace {

// Grapheme boundaries of the text, including 0 and its length.
std::vector<qsizetype> boundaries(const QString& text)
{
    // Holds 0 followed by each later boundary; for "a{b}" that is 0, 1, 2, 3, 4.
    std::vector<qsizetype> result{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() != -1) {
        result.push_back(finder.position());
    }
    return result;
}

// Index into `cuts` of the first grapheme from `from` that is exactly `c`.
std::optional<std::size_t> findCharacter(const QString& text, const std::vector<qsizetype>& cuts, std::size_t from,
                                         QChar c)
{
    for (std::size_t i = from; i + 1 < cuts.size(); ++i) {
        // A grapheme counts only when it is one UTF-16 unit long, so a "{" carrying a combining
        // mark spans two units and is skipped.
        if (cuts[i + 1] - cuts[i] == 1 && text.at(cuts[i]) == c) {
            return i;
        }
    }
    return std::nullopt;
}

} // namespace

std::vector<Run> attributed(const QString& text)
{
    std::vector<Run> runs;
    const auto cuts = boundaries(text);
    std::size_t at = 0; // grapheme index of the remainder's start
    const auto sliceText = [&](std::size_t from, std::size_t to) {
        return text.mid(cuts[from], cuts[to] - cuts[from]);
    };
    // `at`, `open`, `close` and `end` are grapheme indices into cuts, not string offsets;
    // sliceText turns them into offsets.
    const std::size_t end = cuts.size() - 1;
    while (true) {
        const auto open = findCharacter(text, cuts, at, u'{');
        // A close is searched for only after its open, nearest first. So "{a{b}c}" gives token
        // "a{b" followed by plain "c}".
        const auto close = open ? findCharacter(text, cuts, *open + 1, u'}') : std::nullopt;
        if (!open || !close) {
            if (at < end) {
                runs.push_back({sliceText(at, end), RunKind::Plain});
            }
            return runs;
        }
        if (*open > at) {
            runs.push_back({sliceText(at, *open), RunKind::Plain});
        }
        const QString token = sliceText(*open + 1, *close);
        // Matched without regard to case, so "{Cursor}" is a caret too. "{}" yields a Token with
        // empty text. Traced: "Hi {name}!" gives Plain "Hi ", Token "name", Plain "!".
        runs.push_back({token, token.toLower() == QLatin1String("cursor") ? RunKind::Cursor : RunKind::Token});
        at = *close + 1;
    }
}

QTextCharFormat format(RunKind kind, Appearance appearance)
{
    QTextCharFormat f;
    if (kind == RunKind::Plain) {
        return f;
    }
    // FontPropertiesAll makes the monospace font replace every font property of the surrounding
    // text instead of merging with it.
    f.setFont(Typo::monoSmall(), QTextCharFormat::FontPropertiesAll);
    const bool caret = kind == RunKind::Cursor;
    f.setForeground(resolve(caret ? Palette::warnInk : Palette::link, appearance));
    f.setBackground(resolve(caret ? Palette::amberSoft : Palette::tint, appearance));
    return f;
}

void insert(QTextCursor& cursor, const QString& text, Appearance appearance)
{
    // Plain runs take the format the cursor had before insertion. Resetting it at the end makes
    // later insertion at this cursor plain again.
    const QTextCharFormat plain = cursor.charFormat();
    for (const Run& run : attributed(text)) {
        cursor.insertText(run.text, run.kind == RunKind::Plain ? plain : format(run.kind, appearance));
    }
    cursor.setCharFormat(plain);
}

QString sampled(const QString& text)
{
    static const QRegularExpression caret(QStringLiteral("\\{cursor\\}"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression token(QStringLiteral("\\{([^}]+)\\}"));
    QString result = text;
    // The caret is removed first; otherwise the general pattern would turn it into "<cursor>".
    // "Dear {name},{cursor}" becomes "Dear <name>,". "{}" is left as it is, because the pattern
    // needs at least one character.
    result.remove(caret);
    result.replace(token, QStringLiteral("<\\1>"));
    return result;
}

} // namespace typlark::ui::TokenText
