// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/TokenRanges.h"

namespace typlark::app {

// Scans once, keeping the index of the latest "{" not yet closed. A later "{" replaces it, a line
// feed clears it, and a "}" with none open is skipped. For example, "a{b\n{c}" clears the first
// brace at the line feed and yields only {4, 3}.
std::vector<TokenRange> tokenRanges(const QString& text)
{
    std::vector<TokenRange> out;
    int open = -1;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('{')) {
            open = i;
        } else if (c == QLatin1Char('\n')) {
            open = -1;
        } else if (c == QLatin1Char('}') && open >= 0) {
            const int length = i - open + 1;
            // Compares at most the first 7 units, lower-cased, with "{cursor". So "{Cursor}" and
            // "{cursor:x}" count, while a shorter token such as "{cur}" never matches.
            const bool cursor = text.mid(open, std::min(length, 7)).toLower() == QStringLiteral("{cursor");
            out.push_back({open, length, cursor});
            open = -1;
        }
    }
    return out;
}

CaretInsertion caretInsertion(const QString& templateText)
{
    static const QChar marker(0x2038);
    // The position is taken before the markers are removed, and remove() deletes every marker. For
    // example, "Hi ‸there" gives "Hi there" with caret 3. With no marker, the caret is the length
    // of the text.
    const int at = templateText.indexOf(marker);
    QString text = templateText;
    text.remove(marker);
    return {text, at < 0 ? static_cast<int>(text.size()) : at};
}

} // namespace typlark::app
