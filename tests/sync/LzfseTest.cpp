// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sync/lzfse/Lzfse.h"

namespace typlark::sync::lzfse {
namespace {

using Bytes = std::string;

// Writes `v` little-endian, low byte first, as the block headers below expect.
void put32(Bytes& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    }
}

void put16(Bytes& out, std::uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}

void put64(Bytes& out, std::uint64_t v)
{
    put32(out, static_cast<std::uint32_t>(v));
    put32(out, static_cast<std::uint32_t>(v >> 32));
}

// Turns a list of byte values into a string, so opcodes and header bytes can be spelled out.
Bytes bytes(std::initializer_list<int> values)
{
    Bytes out;
    for (int v : values) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

// A raw block: the "bvx-" magic, the content length as 32 bits, then the content unchanged.
Bytes rawBlock(const Bytes& content)
{
    Bytes out = "bvx-";
    put32(out, static_cast<std::uint32_t>(content.size()));
    return out + content;
}

// An LZVN block header: magic, the decoded size, the payload size, then the payload.
Bytes lzvnBlock(std::uint32_t rawBytes, const Bytes& payload)
{
    Bytes out = "bvxn";
    put32(out, rawBytes);
    put32(out, static_cast<std::uint32_t>(payload.size()));
    return out + payload;
}

// Every LZVN payload must end with these eight bytes; a payload without them fails, as the "lzvn
// without its end" case shows.
const Bytes eos = bytes({0x06, 0, 0, 0, 0, 0, 0, 0});

// An LZVN payload using every opcode family: small, medium, large and
// previous distances, short and long literal runs, short and long match
// continuations, and a nop.
Bytes lzvnEveryOpcode(Bytes& expected)
{
    Bytes p;
    const Bytes head = "0123456789abcdefghij"; // 20 literals: the long literal form
    // After 0xe0 the next byte counts literals beyond 16, so 4 here gives 20.
    p += bytes({0xe0, 20 - 16}) + head;
    expected = head;
    // small distance: L=2 "XY", M=5 from distance 22 → "01234"
    p += bytes({(2 << 6) | ((5 - 3) << 3) | 0, 22}) + "XY";
    expected += "XY01234";
    // nop
    p += bytes({0x0e});
    // previous distance (22): L=1 "Z", M=3 → from 22 back
    p += bytes({(1 << 6) | (0 << 3) | 6}) + "Z";
    expected += "Z";
    expected += expected.substr(expected.size() - 22, 3);
    // short match continuation of 4 at the same distance
    p += bytes({0xf4});
    for (int i = 0; i < 4; ++i) {
        // Copying byte by byte from the output's own tail matches how a match is expanded even
        // when its length exceeds its distance.
        expected += expected[expected.size() - 22];
    }
    // medium distance: L=0, M=20, D=30
    {
        const int m = 20 - 3;
        const int d = 30;
        // With m = 17 and d = 30 the three bytes are 0xa4, 121 and 0.
        p += bytes({0xa0 | (m >> 2), ((d & 63) << 2) | (m & 3), d >> 6});
        for (int i = 0; i < 20; ++i) {
            expected += expected[expected.size() - 30];
        }
    }
    // short literal run, then a large distance L=0 M=4 D=40
    p += bytes({0xe3}) + "qrs";
    expected += "qrs";
    // Low bits 7 mark a large distance, whose two bytes follow low byte first.
    p += bytes({(0 << 6) | ((4 - 3) << 3) | 7, 40, 0});
    for (int i = 0; i < 4; ++i) {
        expected += expected[expected.size() - 40];
    }
    // long match continuation: 16 + 10 at distance 40, overlapping itself
    p += bytes({0xf0, 10});
    for (int i = 0; i < 26; ++i) {
        expected += expected[expected.size() - 40];
    }
    return p + eos;
}

// Writes frequency tables with the fixed code of v2 headers, low bits first.
Bytes packFrequencies(const std::vector<std::uint16_t>& freq)
{
    Bytes out;
    std::uint64_t accum = 0;
    int bits = 0;
    for (std::uint16_t value : freq) {
        std::uint32_t code = 0;
        int n = 0;
        static constexpr std::uint32_t small[8][2] = {{0, 2}, {2, 2},  {1, 3},  {5, 3},
                                                      {3, 5}, {11, 5}, {19, 5}, {27, 5}};
        // Values below 8 take a short code from the table.
        if (value < 8) {
            code = small[value][0];
            n = static_cast<int>(small[value][1]);
        } else if (value < 24) {
            code = 7 + ((value - 8u) << 4);
            n = 8;
        } else {
            code = ((value - 24u) << 4) + 15;
            n = 14;
        }
        // Codes are packed least significant bit first, and each full byte is written as soon as
        // it fills.
        accum |= std::uint64_t{code} << bits;
        bits += n;
        while (bits >= 8) {
            out.push_back(static_cast<char>(accum & 0xff));
            accum >>= 8;
            bits -= 8;
        }
    }
    // The last partial byte is written with its unused high bits zero.
    if (bits > 0) {
        out.push_back(static_cast<char>(accum & 0xff));
    }
    return out;
}

// One FSE block by hand: literals "abba" from four states over two symbols
// of 512 states each (each state is then a 10-bit shift register whose top
// bit picks the symbol), and one match of L=4, M=24+3 bits, D=4+1 bit from
// single-symbol tables. Its output is "abba" repeated to 31 bytes.
struct HandBlock {
    // The table's offsets show its layout: L from 0, M from 20, D from 40, literals from 104, one
    // per byte value, 360 in all.
    std::vector<std::uint16_t> freq = std::vector<std::uint16_t>(360, 0);
    std::uint16_t literalState[4] = {0, 512, 512, 0};
    Bytes literalPayload = Bytes(7, '\0');
    // M's five value bits 00011 sit at bits 55..51, then D's bit (0) at 50.
    Bytes lmdPayload = bytes({0, 0, 0, 0, 0, 0, 0x18});
    HandBlock()
    {
        freq[4] = 64; // L: symbol 4 → L = 4
        freq[20 + 17] = 64; // M: symbol 17 → 24 + 5 bits
        freq[40 + 4] = 256; // D: symbol 4 → 4 + 1 bit
        freq[104 + 'a'] = 512;
        freq[104 + 'b'] = 512;
    }
    // 31 bytes: 4 literals, then a match of 24 + 3 = 27 bytes at distance 4 + 0 = 4 repeating
    // them.
    static Bytes output() { return Bytes("abbaabbaabbaabbaabbaabbaabbaabb"); }

    Bytes v2() const
    {
        const Bytes tables = packFrequencies(freq);
        Bytes out = "bvx2";
        put32(out, static_cast<std::uint32_t>(output().size()));
        // v0 and v1 pack into bit fields the counts that v1() writes as separate words, and v1
        // also carries the four 10-bit literal states.
        const std::uint64_t v0 = 4 | (std::uint64_t{7} << 20) | (std::uint64_t{1} << 40) | (std::uint64_t{7} << 60);
        std::uint64_t v1 = (std::uint64_t{7} << 40) | (std::uint64_t{7} << 60);
        for (int i = 0; i < 4; ++i) {
            v1 |= std::uint64_t{literalState[i]} << (10 * i);
        }
        // 32 covers the magic, the size and the three 64-bit fields; the packed tables follow
        // within the header.
        const std::uint64_t v2 = 32 + tables.size();
        put64(out, v0);
        put64(out, v1);
        put64(out, v2);
        return out + tables + literalPayload + lmdPayload;
    }

    Bytes v1() const
    {
        Bytes out = "bvx1";
        put32(out, static_cast<std::uint32_t>(output().size()));
        // 14 is the two 7-byte payloads together.
        put32(out, 14); // payload bytes
        put32(out, 4); // literals
        put32(out, 1); // matches
        put32(out, 7);
        put32(out, 7);
        put32(out, 0); // literal bits
        for (std::uint16_t s : literalState) {
            put16(out, s);
        }
        put32(out, 0); // lmd bits
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        for (std::uint16_t f : freq) {
            put16(out, f);
        }
        out += Bytes(2, '\0'); // the struct's padding
        return out + literalPayload + lmdPayload;
    }
};

// Decodes one stream holding a raw, an LZVN, a v2 and a v1 block; their outputs must follow one
// another in order.
TEST(Lzfse, DecodesEveryBlockKindInOneStream)
{
    Bytes lzvnExpected;
    const Bytes lzvnPayload = lzvnEveryOpcode(lzvnExpected);
    const HandBlock hand;
    const Bytes stream = rawBlock("plain ") + lzvnBlock(static_cast<std::uint32_t>(lzvnExpected.size()), lzvnPayload)
        + hand.v2() + hand.v1() + "bvx$";
    const auto decoded = decode(stream);
    ASSERT_TRUE(decoded.ok()) << message(decoded.error());
    EXPECT_EQ(*decoded, "plain " + lzvnExpected + HandBlock::output() + HandBlock::output());
}

TEST(Lzfse, HandMadeBlocksOnTheirOwn)
{
    const HandBlock hand;
    struct Case {
        const char* name;
        Bytes stream;
        Bytes output;
    };
    const std::vector<Case> cases = {
        {"end only", "bvx$", ""},
        {"v2", hand.v2() + "bvx$", HandBlock::output()},
        {"v1", hand.v1() + "bvx$", HandBlock::output()},
        {"lzvn small distance", lzvnBlock(6, bytes({0xe3}) + "abc" + bytes({0x00, 3}) + eos) + "bvx$", "abcabc"},
        {"bytes after the end block are not read", "bvx$trailing", ""},
    };
    for (const auto& c : cases) {
        const auto decoded = decode(c.stream);
        ASSERT_TRUE(decoded.ok()) << c.name << ": " << message(decoded.error());
        EXPECT_EQ(*decoded, c.output) << c.name;
    }
}

TEST(Lzfse, BrokenStreamsFailCleanly)
{
    const HandBlock hand;
    Bytes outOfRange = hand.v1();
    // Byte 44 is the first of the three 16-bit states after the lmd bit count (4+4+7×4+4×2+4); L
    // has 64 states, so 64 is one past the last.
    outOfRange[44] = static_cast<char>(64); // L state 64 of 64
    Bytes farMatch = lzvnBlock(6, bytes({0xe3}) + "abc" + bytes({0x00, 4}) + eos); // distance 4 > 3 written
    struct Case {
        const char* name;
        Bytes stream;
        LzfseError error;
    };
    const std::vector<Case> cases = {
        {"empty", "", LzfseError::truncated},
        {"unknown magic", "bvx?", LzfseError::corrupt},
        {"no end block", rawBlock("abc"), LzfseError::truncated},
        {"raw block longer than the input", "bvx-" + bytes({10, 0, 0, 0}) + "abc", LzfseError::truncated},
        {"state out of range", outOfRange + "bvx$", LzfseError::corrupt},
        {"match before the output", farMatch + "bvx$", LzfseError::corrupt},
        {"lzvn undefined opcode", lzvnBlock(1, bytes({0x70, 0}) + eos) + "bvx$", LzfseError::corrupt},
        {"lzvn output short of its size", lzvnBlock(9, bytes({0xe3}) + "abc" + eos) + "bvx$", LzfseError::corrupt},
        {"lzvn output past its size", lzvnBlock(2, bytes({0xe3}) + "abc" + eos) + "bvx$", LzfseError::corrupt},
        {"lzvn without its end", lzvnBlock(3, bytes({0xe3}) + "abc") + "bvx$", LzfseError::corrupt},
    };
    for (const auto& c : cases) {
        const auto decoded = decode(c.stream);
        ASSERT_FALSE(decoded.ok()) << c.name;
        EXPECT_EQ(decoded.error(), c.error) << c.name;
    }
    // A header naming more tables than the block holds.
    Bytes shortTables = hand.v2();
    shortTables.resize(40);
    // The fixed part of the header ends at byte 32, so cutting at 40 leaves the tables incomplete.
    EXPECT_FALSE(decode(shortTables).ok());
}

TEST(Lzfse, EveryPrefixAndEveryFlippedByteFailsOrDecodesSafely)
{
    Bytes lzvnExpected;
    const Bytes lzvnPayload = lzvnEveryOpcode(lzvnExpected);
    const HandBlock hand;
    const Bytes stream = rawBlock("plain ") + lzvnBlock(static_cast<std::uint32_t>(lzvnExpected.size()), lzvnPayload)
        + hand.v2() + hand.v1() + "bvx$";
    for (std::size_t n = 0; n < stream.size(); ++n) {
        // No strict prefix may decode, since the "bvx$" end block comes last.
        EXPECT_FALSE(decode(stream.substr(0, n)).ok()) << "prefix " << n;
    }
    for (std::size_t i = 0; i < stream.size(); ++i) {
        for (int flip : {0x01, 0x80, 0xff}) {
            Bytes damaged = stream;
            damaged[i] = static_cast<char>(damaged[i] ^ flip);
            // The 4096-byte limit keeps a flipped size field from letting the decoder produce more
            // than that.
            const auto decoded = decode(damaged, 4096);
            if (decoded.ok()) {
                EXPECT_LE(decoded->size(), 4096u);
            }
        }
    }
}

TEST(Lzfse, OutputIsBounded)
{
    const Bytes stream = encode(Bytes(100000, 'x'));
    const auto small = decode(stream, 99999);
    ASSERT_FALSE(small.ok());
    EXPECT_EQ(small.error(), LzfseError::tooLarge);
    // A limit equal to the output size is enough: 100000 bytes decode under a limit of 100000.
    EXPECT_TRUE(decode(stream, 100000).ok());
    // A header claiming 4 GiB is refused before anything is allocated.
    const Bytes huge = lzvnBlock(0xffffffffu, eos) + "bvx$";
    EXPECT_EQ(decode(huge).error(), LzfseError::tooLarge);
}

// Builds repeatable word-like text from a fixed seed, cut to exactly `size` bytes.
Bytes text(std::size_t size)
{
    static const char* words[] = {"snippet ", "group ",   "abbreviation ", "the ", "sync ", "library ",
                                  "\n",       "CouchDB ", "expansion ",    "of ",  "a ",    "trigger "};
    std::mt19937 rng(7);
    Bytes out;
    while (out.size() < size) {
        out += words[rng() % 12];
    }
    out.resize(size);
    return out;
}

TEST(Lzfse, RoundTrips)
{
    std::mt19937 rng(3);
    Bytes random(300000, '\0');
    for (char& c : random) {
        c = static_cast<char>(rng());
    }
    // Repeats at every distance class LZVN has, and runs longer than one
    // continuation opcode.
    Bytes distances;
    for (std::size_t d : {5u, 100u, 1500u, 1600u, 10000u, 20000u, 65535u}) {
        Bytes chunk(d, '\0');
        for (char& c : chunk) {
            c = static_cast<char>(rng());
        }
        // Each chunk is followed by a repeat of its first min(d, 700) bytes, so matches occur at
        // distance d.
        distances += chunk + chunk.substr(0, std::min<std::size_t>(d, 700));
    }
    const std::vector<std::pair<const char*, Bytes>> inputs = {
        {"empty", ""},
        {"one byte", "x"},
        {"short text", "hello hello hello"},
        {"text across blocks", text(2'500'000)},
        {"random", random},
        {"one long run", Bytes(70000, 'a')},
        {"every distance", distances},
    };
    for (const auto& [name, input] : inputs) {
        const Bytes encoded = encode(input);
        const auto decoded = decode(encoded);
        ASSERT_TRUE(decoded.ok()) << name << ": " << message(decoded.error());
        EXPECT_TRUE(*decoded == input) << name;
    }
    // Empty input encodes to the 4-byte end block alone.
    EXPECT_EQ(encode("").size(), 4u);
    EXPECT_EQ(encode(random).substr(0, 4), "bvx-") << "incompressible data is stored raw";
    // Repetitive text must shrink to less than half its size.
    EXPECT_LT(encode(text(100000)).size(), 50000u);
}

} // namespace
} // namespace typlark::sync::lzfse
