// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string_view>

namespace typlark::platform::atspi {

// How a toolkit counts text positions over AT-SPI. Qt counts offsets and
// insert lengths in UTF-16 units; GTK (and the ATK bridge generally) counts
// offsets in code points and insert lengths in UTF-8 bytes.
class ToolkitOffsets {
public:
    enum class Unit { utf16, codePoint };
    enum class LengthUnit { utf16, bytes };

    // From the application's toolkit name ("Qt", "gtk", …).
    static ToolkitOffsets forToolkit(std::string_view toolkitName);

    Unit offsetUnit() const { return m_offsets; }
    LengthUnit insertLengthUnit() const { return m_lengths; }

    // A toolkit offset into `text` (UTF-8) as UTF-16 units; none when it lies
    // past the end of the text.
    std::optional<int> toUtf16(std::string_view text, int toolkitOffset) const;
    // A UTF-16 offset into `text` as the toolkit counts it; none when it lies
    // past the end or splits a surrogate pair.
    std::optional<int> fromUtf16(std::string_view text, int utf16Offset) const;
    // The length argument the toolkit expects for inserting `text`.
    int insertLength(std::string_view text) const;

    bool operator==(const ToolkitOffsets&) const = default;

private:
    ToolkitOffsets(Unit offsets, LengthUnit lengths)
        : m_offsets(offsets)
        , m_lengths(lengths)
    {
    }

    Unit m_offsets;
    LengthUnit m_lengths;
};

// Conversions between the units, on UTF-8 text. Invalid bytes count as one
// code point (one UTF-16 unit) each, as a toolkit showing U+FFFD would.
namespace offsets {
// UTF-16 units in the first `codePoints` code points; none past the end.
std::optional<int> utf16FromCodePoints(std::string_view text, int codePoints);
// Code points in the first `units` UTF-16 units; none past the end or inside
// a surrogate pair.
std::optional<int> codePointsFromUtf16(std::string_view text, int units);
// UTF-8 bytes in the first `units` UTF-16 units; none as above.
std::optional<std::size_t> bytesFromUtf16(std::string_view text, int units);
int utf16Length(std::string_view text);
} // namespace offsets

} // namespace typlark::platform::atspi
