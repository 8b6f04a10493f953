// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace typlark::tokens {

// One run of rendered output: text to insert, or one key press.
class Segment {
public:
    enum class Kind { text, key };

    static Segment text(std::string text) { return Segment(Kind::text, std::move(text)); }
    // A key press named by a key name (see KeyToken).
    static Segment key(std::string name) { return Segment(Kind::key, std::move(name)); }

    Kind kind() const { return m_kind; }
    bool isKey() const { return m_kind == Kind::key; }
    // The text of a text segment or the name of a key segment.
    const std::string& value() const { return m_value; }
    // The text of a text segment; no value for a key segment.
    std::optional<std::string> text() const;

    bool operator==(const Segment&) const = default;

    std::size_t hash() const;

private:
    Segment(Kind kind, std::string value)
        : m_kind(kind)
        , m_value(std::move(value))
    {
    }

    Kind m_kind;
    std::string m_value;
};

} // namespace typlark::tokens

template <> struct std::hash<typlark::tokens::Segment> {
    std::size_t operator()(const typlark::tokens::Segment& segment) const { return segment.hash(); }
};
