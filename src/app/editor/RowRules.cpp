// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/RowRules.h"

namespace typlark::app {

int visibleTagCount(const std::vector<double>& chipWidths, const std::function<double(int hidden)>& plusWidth,
                    double room, double spacing)
{
    const int n = static_cast<int>(chipWidths.size());
    double leading = 0;
    // prefix[k] holds the width of the first k chips with spacing between them, so prefix[0] is 0.
    std::vector<double> prefix(chipWidths.size() + 1, 0);
    for (int i = 0; i < n; ++i) {
        leading += chipWidths[static_cast<std::size_t>(i)] + (i > 0 ? spacing : 0);
        prefix[static_cast<std::size_t>(i) + 1] = leading;
    }
    // The search tries every count from all the chips down to one; the first count that fits is
    // the largest.
    for (int k = n; k >= 1; --k) {
        double width = prefix[static_cast<std::size_t>(k)];
        if (k < n) {
            // For example, with widths 40, 50 and 60, spacing 4, a "+" chip of 30 and room 120:
            // three chips take 158, two take 94 + 4 + 30 = 128, and one takes 74, so the answer is
            // 1.
            width += spacing + plusWidth(n - k);
        }
        if (width <= room) {
            return k;
        }
    }
    // When not even one chip fits, one is still shown even though it overflows; zero comes only
    // when there are no tags.
    return n > 0 ? 1 : 0;
}

std::string emptyListText(const std::string& search)
{
    if (!search.empty()) {
        // The search text is shown exactly as typed, inside curly quotes.
        return "Nothing matches \u201C" + search + "\u201D.";
    }
    return "No snippets in this group yet.";
}

std::string selectedText(std::size_t count)
{
    return std::to_string(count) + " selected";
}

} // namespace typlark::app
