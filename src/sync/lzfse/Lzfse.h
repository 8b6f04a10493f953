// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/Result.h"

// LZFSE, the compressed format of large group records on the server, kept so
// records stay readable by every peer that speaks it. The decoder reads every
// block kind; the encoder writes LZVN blocks (raw ones where those are
// smaller) and the end block.
namespace typlark::sync::lzfse {

// Why a stream could not be decoded, as a short sentence.
enum class LzfseError { truncated, corrupt, tooLarge };
std::string message(LzfseError error);

// The most a decoded stream may hold unless the caller says less.
inline constexpr std::size_t defaultMaxOutput = std::size_t{256} * 1024 * 1024;

// Decodes a whole stream. Everything in it is untrusted: it never reads past
// `input`, and fails with `tooLarge` before producing more than `maxOutput`
// bytes.
core::Result<std::string, LzfseError> decode(std::string_view input, std::size_t maxOutput = defaultMaxOutput);

// Encodes `input` as a stream any LZFSE decoder reads.
std::string encode(std::string_view input);

} // namespace typlark::sync::lzfse
