// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "RawEnum.h"

namespace typlark::core {

// How the case of the typed abbreviation is matched and carried over.
enum class CaseMode : std::uint8_t {
    sensitive, // only the exact case fires it
    ignore, // any case fires it; inserted as written
    adapt, // any case fires it; capitals carry over
};

template <> struct EnumTraits<CaseMode> {
    static constexpr std::array cases{CaseMode::sensitive, CaseMode::ignore, CaseMode::adapt};
};

std::string_view toRaw(CaseMode mode);
std::string_view word(CaseMode mode);
std::string_view phrase(CaseMode mode);

} // namespace typlark::core
