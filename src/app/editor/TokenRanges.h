// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <vector>

namespace typlark::app {

// One {token} of a snippet's text, in UTF-16 units of the QString.
struct TokenRange {
    int start = 0;
    int length = 0;
    // A token whose lower-cased text starts with "{cursor".
    bool cursor = false;
    bool operator==(const TokenRange&) const = default;
};

// Every "{…}" with no brace and no line feed inside, left to right, never
// overlapping: an unclosed brace is no token, "{{a}" is the token "{a}".
std::vector<TokenRange> tokenRanges(const QString& text);

// Text from the palette for the caret handle: the text without the caret
// marker "‸", and where the caret goes (UTF-16 units into it; its end when
// there was no marker).
struct CaretInsertion {
    QString text;
    int caret = 0;
};
CaretInsertion caretInsertion(const QString& templateText);

} // namespace typlark::app
