// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/SearchText.h"

#include <algorithm>

#include <string.h>

#include "core/Unicode.h"

namespace typlark::app {

std::string SearchText::lowered(std::string_view text)
{
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
        return core::unicode::lowercased(text);
    }
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

SearchText SearchText::of(const core::Snippet& snippet)
{
    SearchText text;
    text.label = lowered(snippet.label);
    text.abbreviation = lowered(snippet.abbreviation);
    text.content = lowered(snippet.content);
    text.tags.reserve(snippet.tags.size());
    for (const auto& tag : snippet.tags) {
        text.tags.push_back(lowered(tag));
    }
    return text;
}

bool SearchText::contains(std::string_view query) const
{
    // glibc's memmem, which does not stop at every occurrence of the first
    // letter the way a naive search does.
    const auto has = [query](const std::string& field) {
        return ::memmem(field.data(), field.size(), query.data(), query.size()) != nullptr;
    };
    return has(label) || has(abbreviation) || has(content) || std::any_of(tags.begin(), tags.end(), has);
}

bool SearchText::matches(const core::Snippet& snippet, std::string_view search)
{
    return of(snippet).contains(lowered(search));
}

} // namespace typlark::app
