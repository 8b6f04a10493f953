// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The LZVN layer of LZFSE's `bvxn` blocks.
namespace typlark::sync::lzfse::lzvn {

// Decodes one LZVN payload into [out, outEnd). Matches may reach back to
// `outBegin` (earlier blocks of the stream). Returns false when the payload
// is malformed, ends early or does not fill the output exactly.
bool decode(const std::uint8_t* src, std::size_t size, const std::uint8_t* outBegin, std::uint8_t* out,
            std::uint8_t* outEnd);

// Appends the LZVN payload of `size` bytes (ending in the end-of-stream
// opcode) to `out`. `table` is scratch space the caller keeps between calls.
void encode(const std::uint8_t* src, std::size_t size, std::string& out, std::int32_t* table);

inline constexpr int hashBits = 14;

} // namespace typlark::sync::lzfse::lzvn
