// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tokens/Segment.h"

namespace typlark::tokens {

// The result of one rendering: the segments in order, their text, where the
// caret goes and which tokens could not be resolved.
class Rendered {
public:
    Rendered()
        : Rendered(std::vector<Segment>{Segment::text({})}, 0, {})
    {
    }
    Rendered(std::vector<Segment> segments, std::int64_t caretOffsetFromEnd, std::vector<std::string> unresolved);
    // The single text segment `text`.
    static Rendered ofText(std::string text, std::int64_t caretOffsetFromEnd, std::vector<std::string> unresolved);

    const std::vector<Segment>& segments() const { return m_segments; }
    // All text segments joined; key presses add nothing.
    const std::string& text() const { return m_text; }
    // Characters (grapheme clusters) the caret sits before the end; 0 when
    // the content has no cursor token. Only meaningful when nothing presses keys.
    std::int64_t caretOffsetFromEnd() const { return m_caretOffsetFromEnd; }
    // Bodies of the tokens that resolved to nothing, first appearance first.
    const std::vector<std::string>& unresolved() const { return m_unresolved; }
    bool pressesKeys() const;

    bool operator==(const Rendered&) const = default;

    std::size_t hash() const;

private:
    std::vector<Segment> m_segments;
    std::string m_text;
    std::int64_t m_caretOffsetFromEnd = 0;
    std::vector<std::string> m_unresolved;
};

} // namespace typlark::tokens

template <> struct std::hash<typlark::tokens::Rendered> {
    std::size_t operator()(const typlark::tokens::Rendered& rendered) const { return rendered.hash(); }
};
