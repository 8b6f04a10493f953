// SPDX-License-Identifier: GPL-3.0-or-later
#include "ToolkitOffsets.h"

#include <cstdint>

namespace typlark::platform::atspi {

namespace {

// The width of one decoded code point, both in UTF-8 bytes and in the UTF-16 units a toolkit
// counts for it.
struct Step {
    std::size_t bytes;
    int units; // UTF-16 units of the code point
};

// One code point of UTF-8 at `at`; a malformed sequence is one byte wide.
Step stepAt(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    // ASCII is always one byte and one UTF-16 unit.
    if (lead < 0x80) {
        return {1, 1};
    }
    // Lead-byte ranges follow UTF-8: 0x80–0xC1 and 0xF5–0xFF never start a sequence, so they reach
    // the one-byte fallback below.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    } else {
        return {1, 1};
    }
    // A sequence cut off by the end of the text counts as one stray byte, so every loop still
    // advances and ends.
    if (at + length > text.size()) {
        return {1, 1};
    }
    // Every byte after the lead must be a continuation byte (10xxxxxx); otherwise only the lead is
    // consumed, and the next step starts at the byte after it.
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
            return {1, 1};
        }
    }
    // Only four-byte sequences lie above U+FFFF and need a surrogate pair: F0 9F 98 80 gives {4,
    // 2}.
    return {length, length == 4 ? 2 : 1};
}

} // namespace

namespace offsets {

// Sums the units of the first `codePoints` steps; an offset equal to the code point count is the
// end of the text and is accepted. For "a😀b" and 2 this gives 1 + 2 = 3.
std::optional<int> utf16FromCodePoints(std::string_view text, int codePoints)
{
    if (codePoints < 0) {
        return std::nullopt;
    }
    std::size_t at = 0;
    int units = 0;
    for (int i = 0; i < codePoints; ++i) {
        if (at >= text.size()) {
            return std::nullopt;
        }
        const Step step = stepAt(text, at);
        at += step.bytes;
        units += step.units;
    }
    return units;
}

namespace {
// Walks `units` UTF-16 units; gives code points and bytes covered.
std::optional<std::pair<int, std::size_t>> walkUtf16(std::string_view text, int units)
{
    if (units < 0) {
        return std::nullopt;
    }
    std::size_t at = 0;
    int walked = 0;
    int codePoints = 0;
    // The walk can overshoot by one when the last step is a pair. For "a😀b" and 2 units, `walked`
    // goes 1, then 3, so the check below fails; 3 units gives {2 code points, 5 bytes}.
    while (walked < units) {
        if (at >= text.size()) {
            return std::nullopt;
        }
        const Step step = stepAt(text, at);
        at += step.bytes;
        walked += step.units;
        ++codePoints;
    }
    if (walked != units) {
        return std::nullopt; // inside a surrogate pair
    }
    return std::make_pair(codePoints, at);
}
} // namespace

std::optional<int> codePointsFromUtf16(std::string_view text, int units)
{
    const auto walked = walkUtf16(text, units);
    if (!walked) {
        return std::nullopt;
    }
    return walked->first;
}

std::optional<std::size_t> bytesFromUtf16(std::string_view text, int units)
{
    const auto walked = walkUtf16(text, units);
    if (!walked) {
        return std::nullopt;
    }
    return walked->second;
}

// Never fails: each invalid byte adds one unit, matching stepAt's fallback.
int utf16Length(std::string_view text)
{
    int units = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Step step = stepAt(text, at);
        at += step.bytes;
        units += step.units;
    }
    return units;
}

} // namespace offsets

// Only the exact names "Qt" and "qt" select UTF-16 counting; any other name, including an empty
// one, gets the ATK rules.
ToolkitOffsets ToolkitOffsets::forToolkit(std::string_view toolkitName)
{
    if (toolkitName == "Qt" || toolkitName == "qt") {
        return ToolkitOffsets(Unit::utf16, LengthUnit::utf16);
    }
    // GTK and other ATK-bridged toolkits follow the ATK rules.
    return ToolkitOffsets(Unit::codePoint, LengthUnit::bytes);
}

std::optional<int> ToolkitOffsets::toUtf16(std::string_view text, int toolkitOffset) const
{
    if (m_offsets == Unit::codePoint) {
        return offsets::utf16FromCodePoints(text, toolkitOffset);
    }
    // UTF-16 offsets pass through unchanged once they lie in 0..length; code-point offsets are
    // converted by walking the text.
    if (toolkitOffset < 0 || toolkitOffset > offsets::utf16Length(text)) {
        return std::nullopt;
    }
    return toolkitOffset;
}

std::optional<int> ToolkitOffsets::fromUtf16(std::string_view text, int utf16Offset) const
{
    // The walk runs for both units, so an offset past the end or inside a pair is rejected even
    // when the UTF-16 value is returned as it stands.
    const auto codePoints = offsets::codePointsFromUtf16(text, utf16Offset);
    if (!codePoints) {
        return std::nullopt;
    }
    return m_offsets == Unit::codePoint ? *codePoints : utf16Offset;
}

int ToolkitOffsets::insertLength(std::string_view text) const
{
    // For "é" this is 2 in bytes but 1 in UTF-16 units.
    return m_lengths == LengthUnit::bytes ? static_cast<int>(text.size()) : offsets::utf16Length(text);
}

} // namespace typlark::platform::atspi
