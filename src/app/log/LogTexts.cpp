// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogTexts.h"

#include <algorithm>

#include "core/Unicode.h"

namespace typlark::app {

// A text already held keeps its first number; a new one gets the count before it is stored, so
// numbers run 0, 1, 2 in order of first appearance. For example, add("Mail"), add("Slack") and
// then add("Mail") return 0, 1 and 0.
LogTexts::Id LogTexts::add(std::string_view text)
{
    if (const auto found = m_ids.find(text); found != m_ids.end()) {
        return found->second;
    }
    const auto id = static_cast<Id>(m_texts.size());
    // The map's key is taken from the stored copy, not from the caller's text, so it still views
    // valid characters after the caller's buffer is gone.
    auto& stored = m_texts.emplace_back(Text{std::string(text), lowered(text)});
    m_ids.emplace(stored.text, id);
    return id;
}

std::optional<LogTexts::Id> LogTexts::find(std::string_view text) const
{
    const auto found = m_ids.find(text);
    return found == m_ids.end() ? std::nullopt : std::optional<Id>(found->second);
}

// Afterwards numbering starts again at 0, so numbers handed out earlier name other texts, or none.
void LogTexts::clear()
{
    m_ids.clear();
    m_texts.clear();
}

// One flag per text, in number order, so out[id] answers for text id. An empty needle is found in
// every text.
std::vector<bool> LogTexts::holding(std::string_view needle) const
{
    std::vector<bool> out;
    out.reserve(m_texts.size());
    for (const auto& text : m_texts) {
        out.push_back(text.lowered.find(needle) != std::string::npos);
    }
    return out;
}

std::string LogTexts::lowered(std::string_view text)
{
    // Any byte at or above 0x80 sends the whole string through core::unicode::lowercased. Only
    // all-ASCII text takes the shortcut below.
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
        return core::unicode::lowercased(std::string(text));
    }
    std::string out(text);
    for (char& c : out) {
        // Only A to Z shift; digits and punctuation pass unchanged, so "Hello, World" becomes
        // "hello, world".
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

} // namespace typlark::app
