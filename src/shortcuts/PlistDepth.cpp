// SPDX-License-Identifier: GPL-3.0-or-later
#include "PlistDepth.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace typlark::shortcuts {

namespace {

// Caps the number of objects popped from the stack. Several containers can reference the same
// object, so without this cap the walk could repeat shared subtrees without bound.
constexpr std::size_t kVisitBudget = 1'000'000;

// Reads `width` bytes at `at` as a big-endian unsigned number; for example, bytes 01 02 with width
// 2 give 0x0102. The bounds test compares width against size - at, so at + width is never computed
// and cannot overflow.
std::optional<std::uint64_t> bigEndian(std::string_view bytes, std::uint64_t at, std::uint64_t width)
{
    if (width == 0 || width > 8 || at > bytes.size() || width > bytes.size() - at)
        return std::nullopt;
    std::uint64_t value = 0;
    for (std::uint64_t i = 0; i < width; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Requires at least an 8-byte header plus a 32-byte trailer. The trailer holds the offset-entry
// size (byte 6), the object-reference size (byte 7), and three 8-byte fields: object count, top
// object and offset-table position. Objects are walked iteratively with an explicit stack of
// object and depth pairs.
bool binaryDepthWithin(std::string_view bytes, int limit)
{
    if (bytes.size() < 8 + 32)
        return false;
    const std::uint64_t trailer = bytes.size() - 32;
    const auto offsetSize = static_cast<unsigned char>(bytes[trailer + 6]);
    const auto refSize = static_cast<unsigned char>(bytes[trailer + 7]);
    const auto count = bigEndian(bytes, trailer + 8, 8);
    const auto top = bigEndian(bytes, trailer + 16, 8);
    const auto table = bigEndian(bytes, trailer + 24, 8);
    // The top object must be a valid index. The count cannot exceed the file size, since each
    // object needs at least one byte.
    if (!count || !top || !table || *top >= *count || *count > bytes.size())
        return false;

    auto offsetOf = [&](std::uint64_t object) -> std::optional<std::uint64_t> {
        if (object >= *count)
            return std::nullopt;
        // The object's entry in the offset table gives where its marker byte sits.
        return bigEndian(bytes, *table + object * offsetSize, offsetSize);
    };

    std::vector<std::pair<std::uint64_t, int>> stack{{*top, 1}};
    std::size_t visits = 0;
    while (!stack.empty()) {
        const auto [object, depth] = stack.back();
        stack.pop_back();
        if (++visits > kVisitBudget)
            return false;
        const auto at = offsetOf(object);
        if (!at || *at >= trailer)
            return false;
        const auto marker = static_cast<unsigned char>(bytes[*at]);
        const unsigned kind = marker >> 4;
        // The marker's high nibble gives the kind: 0xA is an array, 0xC a set, 0xD a dictionary.
        // Anything else has no children.
        if (kind != 0xA && kind != 0xC && kind != 0xD)
            continue; // a leaf
        // Only containers are checked, and the top object counts as depth 1. So with limit 2, a
        // container at depth 3 fails, but a leaf at depth 3 passes.
        if (depth > limit)
            return false;
        std::uint64_t items = marker & 0x0F;
        std::uint64_t refs = *at + 1;
        // A low nibble of 0xF means the length follows as an integer object: marker 0x1n followed
        // by 2^n bytes. For example, 0x11 means a 2-byte count.
        if (items == 0x0F) {
            if (refs >= trailer)
                return false;
            const auto intMarker = static_cast<unsigned char>(bytes[refs]);
            if ((intMarker >> 4) != 0x1)
                return false;
            const std::uint64_t width = std::uint64_t(1) << (intMarker & 0x0F);
            const auto n = bigEndian(bytes, refs + 1, width);
            if (!n)
                return false;
            items = *n;
            refs += 1 + width;
        }
        // A dictionary lists its key references first, then its value references, so it has twice
        // as many references as entries.
        if (kind == 0xD)
            items *= 2;
        // Bounds the loop below before any references are pushed.
        if (items > bytes.size())
            return false;
        for (std::uint64_t i = 0; i < items; ++i) {
            const auto child = bigEndian(bytes, refs + i * refSize, refSize);
            if (!child)
                return false;
            stack.emplace_back(*child, depth + 1);
        }
    }
    return true;
}

// Counts only opening and closing dict/array tags. Self-closing tags such as <dict/> are skipped,
// and <?xml …?> or <!DOCTYPE …> are ignored because their names do not match. Only an opening tag
// can push the depth past the limit; a '<' with no later '>' ends the scan.
bool xmlDepthWithin(std::string_view text, int limit)
{
    int depth = 0;
    std::size_t at = 0;
    while ((at = text.find('<', at)) != std::string_view::npos) {
        const auto close = text.find('>', at);
        if (close == std::string_view::npos)
            break;
        const std::string_view tag = text.substr(at + 1, close - at - 1);
        at = close + 1;
        if (tag.empty() || tag.back() == '/')
            continue;
        const bool closing = tag.front() == '/';
        const std::string_view name = closing ? tag.substr(1) : tag;
        if (!(name.starts_with("dict") || name.starts_with("array")))
            continue;
        if (closing) {
            --depth;
        } else if (++depth > limit) {
            return false;
        }
    }
    return true;
}

} // namespace

// The "bplist" magic selects the binary walker; all other bytes are scanned as XML text.
bool plistDepthWithin(std::string_view bytes, int limit)
{
    if (bytes.starts_with("bplist"))
        return binaryDepthWithin(bytes, limit);
    return xmlDepthWithin(bytes, limit);
}

} // namespace typlark::shortcuts
