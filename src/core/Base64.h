// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace typlark::core {

using Bytes = std::vector<std::uint8_t>;

// Standard alphabet with '=' padding.
std::string base64Encode(const Bytes& data);
// Strict: only the standard alphabet, length a multiple of four, correct
// padding. Anything else is no data.
std::optional<Bytes> base64Decode(std::string_view text);

} // namespace typlark::core
