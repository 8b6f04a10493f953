// SPDX-License-Identifier: GPL-3.0-or-later
#include "PreferenceKeys.h"

#include <cctype>

namespace typlark::shortcuts::preferences {

// Strips at most one of each prefix, in list order. A space goes before each capital that follows
// a non-capital, and '_' and '.' become spaces. The result is trimmed, lower-cased and given a
// capital first letter. For example, "shortcut_open.file" gives "Open file".
std::string readable(std::string_view key)
{
    std::string_view text = key;
    for (std::string_view prefix : {recorderKeyPrefix, std::string_view("hotkey"), std::string_view("Hotkey"),
                                    std::string_view("shortcut"), std::string_view("Shortcut")}) {
        if (text.starts_with(prefix))
            text.remove_prefix(prefix.size());
    }
    std::string spaced;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (i > 0 && std::isupper(c) && !spaced.empty() && !std::isupper(static_cast<unsigned char>(spaced.back())))
            spaced += ' ';
        spaced += char(c);
    }
    for (char& c : spaced) {
        if (c == '_' || c == '.')
            c = ' ';
    }
    const auto first = spaced.find_first_not_of(" \t");
    // If nothing but blanks remains, as with "Shortcut", the key is returned unchanged.
    if (first == std::string::npos)
        return std::string(key);
    const auto last = spaced.find_last_not_of(" \t");
    std::string out = spaced.substr(first, last - first + 1);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    out[0] = char(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

} // namespace typlark::shortcuts::preferences
