// SPDX-License-Identifier: GPL-3.0-or-later
#include "Segment.h"

#include "tokens/TextScan.h"

namespace typlark::tokens {

std::optional<std::string> Segment::text() const
{
    // Key segments keep their key name in m_value, which is not text to insert.
    if (m_kind == Kind::key) {
        return std::nullopt;
    }
    // Returns a copy of the stored text.
    return m_value;
}

std::size_t Segment::hash() const
{
    // The kind is mixed in first, so a text segment and a key segment with the same value normally
    // hash differently.
    std::size_t seed = std::hash<bool>{}(m_kind == Kind::key);
    detail::hashCombine(seed, std::hash<std::string>{}(m_value));
    return seed;
}

} // namespace typlark::tokens
