// SPDX-License-Identifier: GPL-3.0-or-later
#include "LeftOut.h"

#include <algorithm>

namespace typlark::importers {

void LeftOut::add(const std::string& one, const std::string& many, std::size_t count)
{
    // A zero count adds nothing, so no reason with a count of 0 ever reaches the sentence.
    if (count == 0) {
        return;
    }
    // Reasons are matched on the singular wording alone; a repeat adds to the first entry's count
    // and keeps that entry's plural wording.
    const auto found = std::find_if(m_reasons.begin(), m_reasons.end(), [&](const Reason& r) { return r.one == one; });
    if (found != m_reasons.end()) {
        found->count += count;
    } else {
        m_reasons.push_back({one, many, count});
    }
}

std::size_t LeftOut::total() const
{
    std::size_t sum = 0;
    for (const auto& r : m_reasons) {
        sum += r.count;
    }
    return sum;
}

std::optional<std::string> LeftOut::sentence(const std::string& noun, const std::string& nouns) const
{
    const std::size_t all = total();
    if (all == 0) {
        return std::nullopt;
    }
    // Example: 2 of reason::notText and 1 of reason::nul give "3 entries were left out: 2 with
    // fields that are not text, 1 with a NUL character."
    std::string text = std::to_string(all) + " " + (all == 1 ? noun + " was" : nouns + " were") + " left out: ";
    for (std::size_t i = 0; i < m_reasons.size(); ++i) {
        const auto& r = m_reasons[i];
        text += (i == 0 ? "" : ", ") + std::to_string(r.count) + " " + (r.count == 1 ? r.one : r.many);
    }
    return text + ".";
}

} // namespace typlark::importers
