// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "RawEnum.h"

namespace typlark::core {

// Which prefix stands before a snippet's abbreviation.
enum class PrefixMode : std::uint8_t {
    global, // the library's global prefix
    none, // no prefix
    custom, // the group's own prefix, or a snippet's own customPrefix
};

template <> struct EnumTraits<PrefixMode> {
    static constexpr std::array cases{PrefixMode::global, PrefixMode::none, PrefixMode::custom};
};

std::string_view toRaw(PrefixMode mode);
std::string_view word(PrefixMode mode);

} // namespace typlark::core
