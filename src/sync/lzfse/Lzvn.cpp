// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/lzfse/Lzvn.h"

#include <array>
#include <cstring>

namespace typlark::sync::lzfse::lzvn {

namespace {

// What each opcode byte starts. Distances: small 11 bits, medium 14 bits,
// large 16 bits, or the previous one; the two-bit literal count rides in the
// opcode of a match.
enum class Op : std::uint8_t {
    smallD,
    mediumD,
    largeD,
    previousD,
    smallL,
    largeL,
    smallM,
    largeM,
    nop,
    eos,
    undefined
};

// Classifies all 256 opcode bytes at compile time: the low three bits set the distance kind by
// default (6 reuses the previous distance, 7 reads a 16-bit one), then the range tests override it
// and the first test that matches wins. For example, 0x4a passes every test and stays smallD,
// while 0xa5 becomes mediumD.
constexpr std::array<Op, 256> makeOpTable()
{
    std::array<Op, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const int low = b & 7;
        Op op = low == 6 ? Op::previousD : low == 7 ? Op::largeD : Op::smallD;
        // By their bit layout these are short-distance opcodes whose match field is too large for
        // their literal count (one literal with field 6 or 7, three literals with field 2 or 3),
        // so they are rejected.
        if ((b >= 0x70 && b <= 0x7f) || (b >= 0xd0 && b <= 0xdf)) {
            op = Op::undefined;
        } else if (b >= 0xa0 && b <= 0xbf) {
            op = Op::mediumD;
        } else if (b == 0xe0) {
            op = Op::largeL;
        } else if (b > 0xe0 && b <= 0xef) {
            op = Op::smallL;
        } else if (b == 0xf0) {
            op = Op::largeM;
        } else if (b > 0xf0) {
            op = Op::smallM;
        } else if (b == 0x06) {
            op = Op::eos;
        } else if (b == 0x0e || b == 0x16) {
            op = Op::nop;
        } else if (b < 0x40 && low == 6) {
            op = Op::undefined; // a previous-distance match needs literals
        }
        table[static_cast<std::size_t>(b)] = op;
    }
    return table;
}

constexpr std::array<Op, 256> opTable = makeOpTable();

// Copies a match that may overlap its own output.
inline void copyMatch(std::uint8_t* out, std::size_t distance, std::size_t length)
{
    const std::uint8_t* from = out - distance;
    if (distance >= length) {
        std::memcpy(out, from, length);
        return;
    }
    if (distance >= 8) {
        while (length >= distance) {
            std::memcpy(out, from, distance);
            out += distance;
            from += distance;
            length -= distance;
        }
        std::memcpy(out, from, length);
        return;
    }
    for (std::size_t i = 0; i < length; ++i) {
        out[i] = from[i];
    }
}

} // namespace

bool decode(const std::uint8_t* src, std::size_t size, const std::uint8_t* outBegin, std::uint8_t* out,
            std::uint8_t* outEnd)
{
    // `distance` survives across opcodes for previous-distance and match-only opcodes; it starts
    // at 0, which the match check rejects.
    std::size_t i = 0;
    std::size_t distance = 0;
    for (;;) {
        if (i >= size) {
            return false;
        }
        const std::uint8_t op = src[i];
        std::size_t literals = 0;
        std::size_t match = 0;
        switch (opTable[op]) {
        case Op::smallD:
            // Literal count is in bits 6-7, match length 3...10 in bits 3-5, and an 11-bit
            // distance comes from the low three bits plus the next byte: 0x4a 0x34 is one literal,
            // a match of 4, distance 0x234.
            if (size - i < 2) {
                return false;
            }
            literals = op >> 6;
            match = ((op >> 3) & 7) + 3;
            distance = (std::size_t{op & 7u} << 8) | src[i + 1];
            i += 2;
            break;
        case Op::mediumD:
            if (size - i < 3) {
                return false;
            }
            literals = (op >> 3) & 3;
            // A five-bit match length (3...34) is split over both first bytes; the 14-bit distance
            // is the second byte's upper six bits below all of the third.
            match = ((std::size_t{op & 7u} << 2) | (src[i + 1] & 3u)) + 3;
            distance = (std::size_t{src[i + 2]} << 6) | (src[i + 1] >> 2);
            i += 3;
            break;
        case Op::largeD:
            if (size - i < 3) {
                return false;
            }
            literals = op >> 6;
            match = ((op >> 3) & 7) + 3;
            distance = src[i + 1] | (std::size_t{src[i + 2]} << 8);
            i += 3;
            break;
        case Op::previousD:
            literals = op >> 6;
            match = ((op >> 3) & 7) + 3;
            i += 1;
            break;
        case Op::smallL:
            // 0xe1...0xef carry 1...15 literals; 0xe0 takes a length byte plus 16, up to 271.
            literals = op & 15u;
            i += 1;
            break;
        case Op::largeL:
            if (size - i < 2) {
                return false;
            }
            literals = std::size_t{src[i + 1]} + 16;
            i += 2;
            break;
        case Op::smallM:
            // Match-only opcodes have no +3 bias and no distance of their own: 1...15 here, or
            // 16...271 after 0xf0.
            match = op & 15u;
            i += 1;
            break;
        case Op::largeM:
            if (size - i < 2) {
                return false;
            }
            match = std::size_t{src[i + 1]} + 16;
            i += 2;
            break;
        case Op::nop:
            i += 1;
            continue;
        case Op::eos:
            // The end opcode is followed by seven bytes of padding.
            return size - i >= 8 && out == outEnd;
        case Op::undefined:
            return false;
        }
        if (literals > 0) {
            // Both input and output must hold the whole run before anything is copied.
            if (size - i < literals || static_cast<std::size_t>(outEnd - out) < literals) {
                return false;
            }
            // Short runs: copy a fixed 16 bytes when both sides have room.
            if (literals <= 16 && size - i >= 16 && static_cast<std::size_t>(outEnd - out) >= 16) {
                std::memcpy(out, src + i, 16);
            } else {
                std::memcpy(out, src + i, literals);
            }
            out += literals;
            i += literals;
        }
        if (match > 0) {
            // The distance may reach into earlier blocks through outBegin but never before it.
            if (distance == 0 || distance > static_cast<std::size_t>(out - outBegin)
                || static_cast<std::size_t>(outEnd - out) < match) {
                return false;
            }
            // With distance ≥ 8, each 8-byte read ends no later than its write starts, so it reads
            // only finished bytes. Distance 8 and match 20 write three words: 24 bytes.
            if (distance >= 8 && static_cast<std::size_t>(outEnd - out) >= match + 8) {
                // Whole words; the few bytes written past the match are
                // rewritten by what follows.
                const std::uint8_t* from = out - distance;
                for (std::size_t k = 0; k < match; k += 8) {
                    std::memcpy(out + k, from + k, 8);
                }
            } else {
                copyMatch(out, distance, match);
            }
            out += match;
        }
    }
}

namespace {

// Unaligned read in host byte order; the value is only hashed and compared for equality, so byte
// order does not change which matches are found.
inline std::uint32_t load32(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Keeps the product's top hashBits bits, giving an index below 1 << hashBits.
inline std::uint32_t hashOf(std::uint32_t v)
{
    return (v * 2654435761u) >> (32 - hashBits);
}

// Chunks are at most 271 bytes. 300 literals become 0xe0 255 with 271 bytes, then 0xe0 13 with 29;
// runs under 16 take the single byte 0xe0 | n.
void putLiterals(const std::uint8_t* src, std::size_t count, std::string& out)
{
    while (count > 0) {
        const std::size_t n = count < 16 ? count : std::min<std::size_t>(count, 271);
        if (n < 16) {
            out.push_back(static_cast<char>(0xe0 | n));
        } else {
            out.push_back(static_cast<char>(0xe0));
            out.push_back(static_cast<char>(n - 16));
        }
        out.append(reinterpret_cast<const char*>(src), n);
        src += n;
        count -= n;
    }
}

// These opcodes copy from the distance already in effect. A length of 20 becomes 0xf0 4.
void putMatchRest(std::size_t length, std::string& out)
{
    while (length > 0) {
        const std::size_t n = std::min<std::size_t>(length, 271);
        if (n < 16) {
            out.push_back(static_cast<char>(0xf0 | n));
        } else {
            out.push_back(static_cast<char>(0xf0));
            out.push_back(static_cast<char>(n - 16));
        }
        length -= n;
    }
}

// Emits `count` literals from `src`, then a match of `length` (≥ 4) at
// `distance` (≤ 65535).
void putSequence(const std::uint8_t* src, std::size_t count, std::size_t length, std::size_t distance,
                 std::size_t& previous, std::string& out)
{
    // An opcode holds at most three literals, so longer runs go out first as literal opcodes.
    if (count > 3) {
        putLiterals(src, count, out);
        src += count;
        count = 0;
    }
    if (count == 0 && distance == previous) {
        putMatchRest(length, out);
        return;
    }
    // Some literal counts leave fewer match lengths in the opcode.
    static constexpr std::size_t maxShort[4] = {10, 8, 6, 4};
    // Here lead is at most 3. maxShort keeps the opcode byte out of the undefined ranges and the
    // medium range: with two literals, field 4 would give 0xa0.
    const auto lead = static_cast<unsigned>(count);
    std::size_t first = 0;
    // Low bits 6 mark a previous-distance opcode. Lead is at least 1 here, which keeps the byte
    // clear of the end, no-op and rejected low bytes.
    if (distance == previous) {
        first = std::min(length, maxShort[lead]);
        out.push_back(static_cast<char>((lead << 6) | ((first - 3) << 3) | 6));
    } else if (distance < 0x600) {
        first = std::min(length, maxShort[lead]);
        out.push_back(static_cast<char>((lead << 6) | ((first - 3) << 3) | (distance >> 8)));
        out.push_back(static_cast<char>(distance & 0xff));
    } else if (distance < 0x4000) {
        // The five-bit field allows up to 34: m >> 2 goes into the opcode and m & 3 into the
        // second byte.
        first = std::min<std::size_t>(length, 34);
        const std::size_t m = first - 3;
        out.push_back(static_cast<char>(0xa0 | (lead << 3) | (m >> 2)));
        out.push_back(static_cast<char>(((distance & 63) << 2) | (m & 3)));
        out.push_back(static_cast<char>(distance >> 6));
    } else {
        first = std::min(length, maxShort[lead]);
        out.push_back(static_cast<char>((lead << 6) | ((first - 3) << 3) | 7));
        out.push_back(static_cast<char>(distance & 0xff));
        out.push_back(static_cast<char>(distance >> 8));
    }
    // The literals follow the opcode bytes, which is where decode reads them.
    out.append(reinterpret_cast<const char*>(src), count);
    previous = distance;
    // Any length the opcode could not hold follows as match-only opcodes at the distance just set.
    putMatchRest(length - first, out);
}

} // namespace

void encode(const std::uint8_t* src, std::size_t size, std::string& out, std::int32_t* table)
{
    // -1 marks an empty slot; refilling on every call means nothing carries over between payloads.
    std::fill(table, table + (std::size_t{1} << hashBits), -1);
    std::size_t anchor = 0;
    std::size_t previous = 0;
    std::size_t i = 0;
    while (size >= 4 && i + 4 <= size) {
        const std::uint32_t v = load32(src + i);
        const std::uint32_t h = hashOf(v);
        // The candidate must lie within 0xffff bytes and really hold the same four bytes, since
        // different words can share a hash.
        const std::int32_t candidate = table[h];
        table[h] = static_cast<std::int32_t>(i);
        if (candidate >= 0 && i - static_cast<std::size_t>(candidate) <= 0xffff && load32(src + candidate) == v) {
            const std::size_t from = static_cast<std::size_t>(candidate);
            std::size_t length = 4;
            // The match may run into the bytes it copies from (distance below length); decode's
            // overlapping copy reproduces that.
            while (i + length < size && src[from + length] == src[i + length]) {
                ++length;
            }
            putSequence(src + anchor, i - anchor, length, i - from, previous, out);
            i += length;
            anchor = i;
            // Hashes the position two bytes before the match end for later searches; the last test
            // keeps the four-byte read inside the input.
            if (i >= 2 && i + 2 <= size && i - 2 + 4 <= size) {
                table[hashOf(load32(src + i - 2))] = static_cast<std::int32_t>(i - 2);
            }
            continue;
        }
        // Step faster through data that does not repeat.
        i += 1 + ((i - anchor) >> 6);
    }
    // The end opcode plus seven zeros gives the eight bytes decode requires.
    putLiterals(src + anchor, size - anchor, out);
    out.push_back(static_cast<char>(0x06));
    out.append(7, '\0');
}

} // namespace typlark::sync::lzfse::lzvn
