// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/lzfse/Lzfse.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sync/lzfse/Lzvn.h"

namespace typlark::sync::lzfse {

// Turns each error into a sentence for the user. The final return covers a value outside the enum.
std::string message(LzfseError error)
{
    switch (error) {
    case LzfseError::truncated:
        return "The compressed data ends too early.";
    case LzfseError::corrupt:
        return "The compressed data is damaged.";
    case LzfseError::tooLarge:
        return "The compressed data unpacks to more than this computer accepts.";
    }
    return "The compressed data is damaged.";
}

namespace {

constexpr std::uint32_t endMagic = 0x24787662; // "bvx$"
constexpr std::uint32_t rawMagic = 0x2d787662; // "bvx-"
constexpr std::uint32_t v1Magic = 0x31787662; // "bvx1"
constexpr std::uint32_t v2Magic = 0x32787662; // "bvx2"
constexpr std::uint32_t lzvnMagic = 0x6e787662; // "bvxn"

// Symbol counts and table sizes (numbers of states) for the L, M, D and literal streams. freqFits
// requires each stream's frequencies to sum to no more than its state count.
constexpr int lSymbols = 20;
constexpr int mSymbols = 20;
constexpr int dSymbols = 64;
constexpr int literalSymbols = 256;
constexpr int lStates = 64;
constexpr int mStates = 64;
constexpr int dStates = 256;
constexpr int literalStates = 1024;
// 20 + 20 + 64 + 256 = 360 frequencies, in the order L, M, D, literal. Both header readers fill
// this order, and decodeCompressed slices the array at these offsets.
constexpr int freqCount = lSymbols + mSymbols + dSymbols + literalSymbols;
// The reference decoder keeps a block's literals in a buffer this big.
constexpr std::uint32_t maxLiterals = 40000 + 64;
// Upper bound on one block's match count, checked before any decoding work.
constexpr std::uint32_t maxMatches = 1u << 20;
// sizeof the v1 header struct, with its trailing padding.
constexpr std::size_t v1HeaderSize = 772;
// The v2 header's fixed part: magic, raw size, and three packed 64-bit words (4 + 4 + 24 bytes).
constexpr std::size_t v2FixedSize = 32;

// decodeValue adds a symbol's extra bits to its base. For example, L symbol 17 has base 20 and 3
// extra bits, covering 20 through 27, just below symbol 18's base of 28.
constexpr std::array<std::uint8_t, lSymbols> lExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 5, 8};
constexpr std::array<std::int32_t, lSymbols> lBase = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                      10, 11, 12, 13, 14, 15, 16, 20, 28, 60};
constexpr std::array<std::uint8_t, mSymbols> mExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 5, 8, 11};
constexpr std::array<std::int32_t, mSymbols> mBase = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                      10, 11, 12, 13, 14, 15, 16, 24, 56, 312};
constexpr std::array<std::uint8_t, dSymbols> dExtraBits = {
    0,  0,  0,  0,  1,  1,  1,  1,  2,  2,  2,  2,  3,  3,  3,  3,  4,  4,  4,  4,  5,  5,
    5,  5,  6,  6,  6,  6,  7,  7,  7,  7,  8,  8,  8,  8,  9,  9,  9,  9,  10, 10, 10, 10,
    11, 11, 11, 11, 12, 12, 12, 12, 13, 13, 13, 13, 14, 14, 14, 14, 15, 15, 15, 15};
constexpr std::array<std::int32_t, dSymbols> dBase = {
    0,     1,     2,     3,     4,     6,     8,     10,     12,     16,     20,     24,    28,
    36,    44,    52,    60,    76,    92,    108,   124,    156,    188,    220,    252,   316,
    380,   444,   508,   636,   764,   892,   1020,  1276,   1532,   1788,   2044,   2556,  3068,
    3580,  4092,  5116,  6140,  7164,  8188,  10236, 12284,  14332,  16380,  20476,  24572, 28668,
    32764, 40956, 49148, 57340, 65532, 81916, 98300, 114684, 131068, 163836, 196604, 229372};

// Little-endian reads. Callers must already know the bytes are there.
std::uint32_t le32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

std::uint16_t le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint64_t le64(const std::uint8_t* p)
{
    return le32(p) | (std::uint64_t{le32(p + 4)} << 32);
}

// Takes `bits` bits starting at bit `offset`. Every caller uses at most 32 bits, so the mask shift
// stays below 64.
std::uint64_t field(std::uint64_t v, int offset, int bits)
{
    return (v >> offset) & ((std::uint64_t{1} << bits) - 1);
}

// A compressed block's header, whichever version it came in.
struct Header {
    std::uint32_t rawBytes = 0;
    std::uint32_t literals = 0;
    std::uint32_t matches = 0;
    std::uint32_t literalPayload = 0;
    std::uint32_t lmdPayload = 0;
    int literalBits = 0;
    std::array<std::uint16_t, 4> literalState{};
    int lmdBits = 0;
    std::uint16_t lState = 0;
    std::uint16_t mState = 0;
    std::uint16_t dState = 0;
    std::array<std::uint16_t, freqCount> freq{}; // L, M, D, literal
};

// The fixed code of the frequencies in a v2 header, read from the low bits.
int freqValue(std::uint32_t bits, int& nbits)
{
    static constexpr std::int8_t lengths[32] = {2, 3, 2, 5, 2, 3, 2, 8, 2, 3, 2, 5, 2, 3, 2, 14,
                                                2, 3, 2, 5, 2, 3, 2, 8, 2, 3, 2, 5, 2, 3, 2, 14};
    static constexpr std::int8_t values[32] = {0, 2, 1, 4, 0, 3, 1, -1, 0, 2, 1, 5, 0, 3, 1, -1,
                                               0, 2, 1, 6, 0, 3, 1, -1, 0, 2, 1, 7, 0, 3, 1, -1};
    // Only the low five bits select the code length. The -1 entries in values sit only where the
    // length is 8 or 14, and those lengths return before values is read.
    const std::uint32_t low = bits & 31;
    nbits = lengths[low];
    // An 8-bit code carries its value in bits 4 to 7, giving 8 to 23. A 14-bit code carries bits 4
    // to 13, giving 24 to 1047.
    if (nbits == 8) {
        return 8 + static_cast<int>((bits >> 4) & 0xf);
    }
    if (nbits == 14) {
        return 24 + static_cast<int>((bits >> 4) & 0x3ff);
    }
    return values[low];
}

// Three 64-bit words at offsets 8, 16 and 24 pack the counts, payload sizes and initial states.
// literalBits and lmdBits are stored plus 7, so a stored 0 to 7 becomes -7 to 0, the range
// BitReader::init accepts. headerSize covers the fixed 32 bytes plus the coded frequencies.
bool readV2(const std::uint8_t* p, std::size_t available, Header& h, std::size_t& headerSize)
{
    const std::uint64_t v0 = le64(p + 8);
    const std::uint64_t v1 = le64(p + 16);
    const std::uint64_t v2 = le64(p + 24);
    h.rawBytes = le32(p + 4);
    h.literals = static_cast<std::uint32_t>(field(v0, 0, 20));
    h.literalPayload = static_cast<std::uint32_t>(field(v0, 20, 20));
    h.matches = static_cast<std::uint32_t>(field(v0, 40, 20));
    h.literalBits = static_cast<int>(field(v0, 60, 3)) - 7;
    for (int i = 0; i < 4; ++i) {
        h.literalState[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(field(v1, 10 * i, 10));
    }
    h.lmdPayload = static_cast<std::uint32_t>(field(v1, 40, 20));
    h.lmdBits = static_cast<int>(field(v1, 60, 3)) - 7;
    headerSize = static_cast<std::size_t>(field(v2, 0, 32));
    h.lState = static_cast<std::uint16_t>(field(v2, 32, 10));
    h.mState = static_cast<std::uint16_t>(field(v2, 42, 10));
    h.dState = static_cast<std::uint16_t>(field(v2, 52, 10));
    // headerSize is set before this check on purpose. When false comes back, decode compares
    // headerSize with the bytes left to tell a truncated stream from a corrupt one.
    if (headerSize < v2FixedSize || headerSize > available) {
        return false;
    }
    const std::uint8_t* src = p + v2FixedSize;
    const std::uint8_t* end = p + headerSize;
    // With no coded frequencies, freq stays all zero from Header's initialiser.
    if (src == end) {
        return true; // the tables were left out
    }
    std::uint32_t accum = 0;
    int accumBits = 0;
    for (auto& f : h.freq) {
        // Refills one byte at a time while a whole byte still fits. Up to 32 bits are therefore
        // buffered, so a 14-bit code fits whenever input remains.
        while (src < end && accumBits + 8 <= 32) {
            accum |= std::uint32_t{*src} << accumBits;
            accumBits += 8;
            ++src;
        }
        int nbits = 0;
        f = static_cast<std::uint16_t>(freqValue(accum, nbits));
        // A code longer than the bits actually buffered means the header's bytes ran out.
        if (nbits > accumBits) {
            return false;
        }
        accum >>= nbits;
        accumBits -= nbits;
    }
    // Valid only if every header byte was consumed and less than one byte of padding bits is left
    // over.
    return accumBits < 8 && src == end;
}

// v1 stores every field as a plain little-endian integer at a fixed offset. The caller has checked
// for 772 bytes, which covers the last frequency ending at offset 770 (50 + 2 × 360).
void readV1(const std::uint8_t* p, Header& h)
{
    h.rawBytes = le32(p + 4);
    h.literals = le32(p + 12);
    h.matches = le32(p + 16);
    h.literalPayload = le32(p + 20);
    h.lmdPayload = le32(p + 24);
    h.literalBits = static_cast<std::int32_t>(le32(p + 28));
    for (std::size_t i = 0; i < 4; ++i) {
        h.literalState[i] = le16(p + 32 + 2 * i);
    }
    h.lmdBits = static_cast<std::int32_t>(le32(p + 40));
    h.lState = le16(p + 44);
    h.mState = le16(p + 46);
    h.dState = le16(p + 48);
    for (std::size_t i = 0; i < h.freq.size(); ++i) {
        h.freq[i] = le16(p + 50 + 2 * i);
    }
}

// The int sum cannot overflow: at most 256 × 65535 = 16,776,960.
bool freqFits(const std::uint16_t* freq, int count, int states)
{
    int sum = 0;
    for (int i = 0; i < count; ++i) {
        sum += freq[i];
    }
    return sum <= states;
}

// Bits read backwards from the end of a payload, most significant first.
class BitReader {
public:
    // Reads the stream backwards from its end. The last 8 bytes are loaded (7 when n is 0),
    // leaving 64 + n valid bits (56 when n is 0). The bits above those must be zero. For example,
    // n = -3 leaves 61 valid bits, and the top 3 of the 64 loaded must be clear.
    bool init(int n, const std::uint8_t* begin, const std::uint8_t* end)
    {
        m_begin = begin;
        m_pos = end;
        if (n < -7 || n > 0) {
            return false;
        }
        const std::size_t take = n != 0 ? 8 : 7;
        if (static_cast<std::size_t>(end - begin) < take) {
            return false;
        }
        m_pos -= take;
        m_accum = 0;
        for (std::size_t i = 0; i < take; ++i) {
            m_accum |= std::uint64_t{m_pos[i]} << (8 * i);
        }
        m_bits = (n != 0 ? 64 : 56) + n;
        return m_bits == 64 || (m_accum >> m_bits) == 0;
    }

    bool flush()
    {
        // Tops up by whole bytes to at least 56 valid bits. For example, with 20 bits held, (63 -
        // 20) & ~7 = 40, so 5 bytes come in and 60 bits are held. It fails if fewer bytes remain
        // before the payload start.
        const int bits = (63 - m_bits) & ~7;
        const std::size_t bytes = static_cast<std::size_t>(bits >> 3);
        if (static_cast<std::size_t>(m_pos - m_begin) < bytes) {
            return false;
        }
        if (bytes == 0) {
            return true;
        }
        m_pos -= bytes;
        std::uint64_t incoming = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            incoming |= std::uint64_t{m_pos[i]} << (8 * i);
        }
        m_accum = (m_accum << bits) | incoming;
        m_bits += bits;
        return true;
    }

    // Takes the highest n of the valid bits. Callers flush once per round and stay within 56 bits:
    // four literals of at most 10 bits each is 40. One L, M, D triple is at most 14 + 17 + 23 = 54
    // bits.
    std::uint64_t pull(int n)
    {
        m_bits -= n;
        const std::uint64_t result = m_accum >> m_bits;
        // Clears the bits just taken. The zero case is split out because shifting a 64-bit value
        // by 64 is undefined.
        m_accum &= m_bits == 0 ? 0 : (~std::uint64_t{0} >> (64 - m_bits));
        return result;
    }

private:
    const std::uint8_t* m_begin = nullptr;
    const std::uint8_t* m_pos = nullptr;
    std::uint64_t m_accum = 0;
    int m_bits = 0;
};

// One literal state: how many bits to pull, the byte it emits, and the base of the next state.
struct LiteralEntry {
    std::uint8_t bits;
    std::uint8_t symbol;
    std::int16_t delta;
};

// One L, M or D state: totalBits is the state bits plus the extra bits, so a single pull gets
// both. valueBits is the extra-bit count. delta and base give the next state and the value.
struct ValueEntry {
    std::uint8_t totalBits;
    std::uint8_t valueBits;
    std::int16_t delta;
    std::int32_t base;
};

// Spreads each symbol's states as the format does: the first j0 states of
// a symbol read k bits, the rest k - 1.
template <typename Fill> void spread(const std::uint16_t* freq, int symbols, int states, Fill fill)
{
    // Worked example with 64 states and f = 5. clz(64) = 25 and clz(5) = 29, so k = 4, and j0 =
    // (128 >> 4) - 5 = 3. Three states read 4 bits, with deltas 16, 32 and 48. Two read 3 bits,
    // with deltas 0 and 8. Together they cover 3 × 16 + 2 × 8 = 64 next states.
    const int statesZeros = std::countl_zero(static_cast<std::uint32_t>(states));
    // Each symbol's entries sit next to each other in symbol order. If the frequencies sum below
    // the state count, the trailing entries keep their all-zero initial value.
    int at = 0;
    for (int s = 0; s < symbols; ++s) {
        const int f = freq[s];
        if (f == 0) {
            continue;
        }
        const int k = std::countl_zero(static_cast<std::uint32_t>(f)) - statesZeros;
        const int j0 = ((2 * states) >> k) - f;
        for (int j = 0; j < f; ++j, ++at) {
            if (j < j0) {
                fill(at, s, k, ((f + j) << k) - states);
            } else {
                fill(at, s, k - 1, (j - j0) << (k - 1));
            }
        }
    }
}

std::vector<LiteralEntry> literalTable(const std::uint16_t* freq)
{
    // One entry per state, so a state under 1024 indexes the table directly.
    std::vector<LiteralEntry> table(literalStates, LiteralEntry{0, 0, 0});
    spread(freq, literalSymbols, literalStates, [&](int at, int symbol, int k, int delta) {
        table[static_cast<std::size_t>(at)] = {static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(symbol),
                                               static_cast<std::int16_t>(delta)};
    });
    return table;
}

template <std::size_t N>
std::vector<ValueEntry> valueTable(const std::uint16_t* freq, int states, const std::array<std::uint8_t, N>& extra,
                                   const std::array<std::int32_t, N>& base)
{
    std::vector<ValueEntry> table(static_cast<std::size_t>(states), ValueEntry{0, 0, 0, 0});
    spread(freq, static_cast<int>(N), states, [&](int at, int symbol, int k, int delta) {
        const auto s = static_cast<std::size_t>(symbol);
        // Extra bits are folded into totalBits here. decodeValue then splits them off the low end.
        table[static_cast<std::size_t>(at)] = {static_cast<std::uint8_t>(k + extra[s]), extra[s],
                                               static_cast<std::int16_t>(delta), base[s]};
    });
    return table;
}

inline std::uint8_t decodeLiteral(std::uint16_t& state, const std::vector<LiteralEntry>& table, BitReader& in)
{
    const LiteralEntry e = table[state];
    // The next state is the entry's delta plus the bits just pulled, so it depends on the bit
    // stream as well as the symbol.
    state = static_cast<std::uint16_t>(e.delta + static_cast<int>(in.pull(e.bits)));
    return e.symbol;
}

inline std::int32_t decodeValue(std::uint16_t& state, const std::vector<ValueEntry>& table, BitReader& in)
{
    const ValueEntry e = table[state];
    const auto bits = static_cast<std::uint32_t>(in.pull(e.totalBits));
    // The high bits pick the next state and the low valueBits are added to base. For example, with
    // k = 3 and 2 extra bits, pulling 0b10111 gives next state delta + 5 and value base + 3.
    state = static_cast<std::uint16_t>(e.delta + static_cast<int>(bits >> e.valueBits));
    return e.base + static_cast<std::int32_t>(bits & ((1u << e.valueBits) - 1));
}

// Decodes the literal and match streams of a compressed block into
// [out, outEnd), which must come out exactly full.
bool decodeCompressed(const Header& h, const std::uint8_t* payload, const std::uint8_t* outBegin, std::uint8_t* out,
                      std::uint8_t* outEnd)
{
    // Initial states are range-checked here because the first table lookup uses them directly.
    if (h.literals > maxLiterals || h.matches > maxMatches || h.literalState[0] >= literalStates
        || h.literalState[1] >= literalStates || h.literalState[2] >= literalStates
        || h.literalState[3] >= literalStates || h.lState >= lStates || h.mState >= mStates || h.dState >= dStates) {
        return false;
    }
    const std::uint16_t* lFreq = h.freq.data();
    const std::uint16_t* mFreq = lFreq + lSymbols;
    const std::uint16_t* dFreq = mFreq + mSymbols;
    const std::uint16_t* literalFreq = dFreq + dSymbols;
    if (!freqFits(lFreq, lSymbols, lStates) || !freqFits(mFreq, mSymbols, mStates)
        || !freqFits(dFreq, dSymbols, dStates) || !freqFits(literalFreq, literalSymbols, literalStates)) {
        return false;
    }

    // Four states take turns, each decoding one literal per round, so the count is rounded up to a
    // multiple of 4. For example, 10 literals decode as 12.
    const std::size_t literalCount = (h.literals + 3u) & ~std::size_t{3};
    std::vector<std::uint8_t> literals(literalCount);
    {
        const auto table = literalTable(literalFreq);
        std::array<std::uint16_t, 4> state = h.literalState;
        BitReader in;
        if (!in.init(h.literalBits, payload, payload + h.literalPayload)) {
            return false;
        }
        for (std::size_t i = 0; i < literalCount; i += 4) {
            if (!in.flush()) {
                return false;
            }
            for (std::size_t j = 0; j < 4; ++j) {
                // Literal i + j always comes from state j, keeping the four interleaved streams in
                // step.
                literals[i + j] = decodeLiteral(state[j], table, in);
            }
        }
    }

    const auto lTable = valueTable(lFreq, lStates, lExtraBits, lBase);
    const auto mTable = valueTable(mFreq, mStates, mExtraBits, mBase);
    const auto dTable = valueTable(dFreq, dStates, dExtraBits, dBase);
    std::uint16_t lState = h.lState;
    std::uint16_t mState = h.mState;
    std::uint16_t dState = h.dState;
    BitReader in;
    // The L, M, D payload starts right after the literal payload. The caller has already checked
    // that both fit inside the block.
    const std::uint8_t* lmd = payload + h.literalPayload;
    if (!in.init(h.lmdBits, lmd, lmd + h.lmdPayload)) {
        return false;
    }
    std::size_t literal = 0;
    // A decoded distance of 0 means "reuse the previous distance". Until a nonzero one arrives,
    // distance stays -1, and any match fails the check below.
    std::int64_t distance = -1; // no earlier distance to repeat yet
    for (std::uint32_t i = 0; i < h.matches; ++i) {
        if (!in.flush()) {
            return false;
        }
        const auto l = static_cast<std::size_t>(decodeValue(lState, lTable, in));
        const auto m = static_cast<std::size_t>(decodeValue(mState, mTable, in));
        const std::int32_t d = decodeValue(dState, dTable, in);
        if (d != 0) {
            distance = d;
        }
        const auto room = static_cast<std::size_t>(outEnd - out);
        // Checks literals left, room for them, and room for the match before anything is written.
        // room - l is evaluated only once room ≥ l, so it cannot wrap.
        if (literalCount - literal < l || room < l || room - l < m) {
            return false;
        }
        if (l > 0) {
            // An empty literal buffer has no data pointer to copy from.
            std::memcpy(out, literals.data() + literal, l);
        }
        out += l;
        literal += l;
        if (m > 0) {
            // outBegin is the start of the whole output, so a match may reach back into earlier
            // blocks, but never before the first byte.
            if (distance <= 0 || distance > out - outBegin) {
                return false;
            }
            const std::uint8_t* from = out - distance;
            // Byte by byte on purpose: source and destination may overlap. For example, distance 1
            // with m = 5 repeats the last byte five times, which memcpy would not do.
            for (std::size_t k = 0; k < m; ++k) {
                out[k] = from[k];
            }
            out += m;
        }
    }
    // A block must produce exactly its rawBytes, no more and no less.
    return out == outEnd;
}

} // namespace

// Walks the blocks one after another, appending each to output, until the end marker. Raw, LZVN,
// v1 and v2 blocks can mix freely. The output as a whole is capped at maxOutput.
core::Result<std::string, LzfseError> decode(std::string_view input, std::size_t maxOutput)
{
    const auto* data = reinterpret_cast<const std::uint8_t*>(input.data());
    const std::size_t size = input.size();
    std::string output;
    std::size_t pos = 0;
    // Grows the output by one block's bytes, within the bound.
    auto grow = [&](std::uint32_t bytes) -> bool {
        // Written as a subtraction so size plus bytes cannot overflow. output.size() never exceeds
        // maxOutput, so the subtraction cannot wrap.
        if (bytes > maxOutput - output.size()) {
            return false;
        }
        output.resize(output.size() + bytes);
        return true;
    };
    for (;;) {
        // Input that ends without the end marker is reported as truncated here.
        if (size - pos < 4) {
            return LzfseError::truncated;
        }
        const std::uint8_t* block = data + pos;
        const std::size_t left = size - pos;
        switch (le32(block)) {
        case endMagic:
            return output;
        case rawMagic: {
            if (left < 8) {
                return LzfseError::truncated;
            }
            const std::uint32_t raw = le32(block + 4);
            // left - 8 cannot wrap, because left ≥ 8 was just checked.
            if (left - 8 < raw) {
                return LzfseError::truncated;
            }
            if (raw > maxOutput - output.size()) {
                return LzfseError::tooLarge;
            }
            output.append(reinterpret_cast<const char*>(block + 8), raw);
            pos += 8 + std::size_t{raw};
            break;
        }
        case lzvnMagic: {
            if (left < 12) {
                return LzfseError::truncated;
            }
            const std::uint32_t raw = le32(block + 4);
            const std::uint32_t payload = le32(block + 8);
            if (left - 12 < payload) {
                return LzfseError::truncated;
            }
            // The LZVN decoder gets the start of the whole output, where this block begins, and
            // the new end.
            const std::size_t start = output.size();
            if (!grow(raw)) {
                return LzfseError::tooLarge;
            }
            // The pointer is taken again after grow, because resize may have moved the buffer.
            auto* begin = reinterpret_cast<std::uint8_t*>(output.data());
            if (!lzvn::decode(block + 12, payload, begin, begin + start, begin + output.size())) {
                return LzfseError::corrupt;
            }
            pos += 12 + std::size_t{payload};
            break;
        }
        case v1Magic:
        case v2Magic: {
            Header header;
            std::size_t headerSize = 0;
            if (le32(block) == v1Magic) {
                if (left < v1HeaderSize) {
                    return LzfseError::truncated;
                }
                readV1(block, header);
                headerSize = v1HeaderSize;
            } else {
                if (left < v2FixedSize) {
                    return LzfseError::truncated;
                }
                if (!readV2(block, left, header, headerSize)) {
                    // When readV2 fails, a declared header size past the input means truncated,
                    // and anything else means corrupt.
                    return headerSize > left ? LzfseError::truncated : LzfseError::corrupt;
                }
            }
            // Summed in size_t so two 32-bit sizes cannot overflow.
            const std::size_t payload = std::size_t{header.literalPayload} + header.lmdPayload;
            if (left - headerSize < payload) {
                return LzfseError::truncated;
            }
            const std::size_t start = output.size();
            if (!grow(header.rawBytes)) {
                return LzfseError::tooLarge;
            }
            auto* begin = reinterpret_cast<std::uint8_t*>(output.data());
            if (!decodeCompressed(header, block + headerSize, begin, begin + start, begin + output.size())) {
                return LzfseError::corrupt;
            }
            pos += headerSize + payload;
            break;
        }
        default:
            return LzfseError::corrupt;
        }
    }
}

namespace {

void put32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    }
}

} // namespace

// Splits the input into 1 MiB blocks and compresses each with LZVN. A block is stored raw when
// that is no larger. The output always ends with the end marker, so empty input gives just those 4
// bytes.
std::string encode(std::string_view input)
{
    // Blocks stay well inside LZVN's 64 KiB reach per match and keep the
    // memory of one block's scratch small.
    constexpr std::size_t blockSize = std::size_t{1} << 20;
    std::string out;
    // Only a capacity guess; out grows as needed.
    out.reserve(input.size() / 2 + 64);
    // Allocated once and handed to every block's lzvn::encode.
    std::vector<std::int32_t> table(std::size_t{1} << lzvn::hashBits);
    std::string payload;
    const auto* data = reinterpret_cast<const std::uint8_t*>(input.data());
    for (std::size_t pos = 0; pos < input.size(); pos += blockSize) {
        const std::size_t n = std::min(blockSize, input.size() - pos);
        payload.clear();
        lzvn::encode(data + pos, n, payload, table.data());
        // An LZVN block header is 12 bytes and a raw one is 8. LZVN is kept only if strictly
        // smaller. For example, a 100-byte block needs a payload under 96.
        if (payload.size() + 12 < n + 8) {
            put32(out, lzvnMagic);
            put32(out, static_cast<std::uint32_t>(n));
            put32(out, static_cast<std::uint32_t>(payload.size()));
            out += payload;
        } else {
            put32(out, rawMagic);
            put32(out, static_cast<std::uint32_t>(n));
            out.append(input.substr(pos, n));
        }
    }
    put32(out, endMagic);
    return out;
}

} // namespace typlark::sync::lzfse
