// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTextCharFormat>

#include <vector>

#include "ui/Appearance.h"

class QTextCursor;

// Display of snippet text whose {tokens} stand out as small monospaced chips.
namespace typlark::ui::TokenText {

enum class RunKind {
    Plain, // no attributes: takes the font and colour of its view
    Token, // link colour on the tint wash
    Cursor, // the caret token, warning ink on the soft amber
};

struct Run {
    QString text;
    RunKind kind = RunKind::Plain;
    bool operator==(const Run&) const = default;
};

// Splits text into plain runs and token runs (braces dropped). Braces pair
// left to right with the nearest closing brace, without nesting; an
// unclosed "{" makes the rest plain. Braces are whole characters: one that
// carries a combining mark is not a brace.
std::vector<Run> attributed(const QString& text);

// The character format of a run; a plain run has none.
QTextCharFormat format(RunKind kind, Appearance appearance);

// Inserts the styled text at the cursor.
void insert(QTextCursor& cursor, const QString& text, Appearance appearance);

// Plain-text form: {cursor} tokens removed, other tokens written <token>.
QString sampled(const QString& text);

} // namespace typlark::ui::TokenText
