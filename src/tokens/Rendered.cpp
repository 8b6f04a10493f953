// SPDX-License-Identifier: GPL-3.0-or-later
#include "Rendered.h"

#include <algorithm>

#include "tokens/TextScan.h"

namespace typlark::tokens {

Rendered::Rendered(std::vector<Segment> segments, std::int64_t caretOffsetFromEnd, std::vector<std::string> unresolved)
    : m_segments(std::move(segments))
    , m_caretOffsetFromEnd(caretOffsetFromEnd)
    , m_unresolved(std::move(unresolved))
{
    // m_text is built from the segments once, here, so text() always agrees with segments(); key
    // segments add nothing.
    for (const Segment& segment : m_segments) {
        if (!segment.isKey()) {
            m_text += segment.value();
        }
    }
}

Rendered Rendered::ofText(std::string text, std::int64_t caretOffsetFromEnd, std::vector<std::string> unresolved)
{
    // Even an empty text becomes one text segment, matching the default constructor.
    return Rendered({Segment::text(std::move(text))}, caretOffsetFromEnd, std::move(unresolved));
}

bool Rendered::pressesKeys() const
{
    // Stops at the first key segment found.
    return std::any_of(m_segments.begin(), m_segments.end(), [](const Segment& s) { return s.isKey(); });
}

std::size_t Rendered::hash() const
{
    // Mixes every segment, the joined text, the caret offset and every unresolved body, in order.
    // Values equal under the member-wise operator== therefore hash equally.
    std::size_t seed = 0;
    for (const Segment& segment : m_segments) {
        detail::hashCombine(seed, segment.hash());
    }
    detail::hashCombine(seed, std::hash<std::string>{}(m_text));
    detail::hashCombine(seed, std::hash<std::int64_t>{}(m_caretOffsetFromEnd));
    for (const std::string& body : m_unresolved) {
        detail::hashCombine(seed, std::hash<std::string>{}(body));
    }
    return seed;
}

} // namespace typlark::tokens
