// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "RawEnum.h"

namespace typlark::core {

// When a snippet fires.
enum class ExpansionTiming : std::uint8_t {
    immediately, // as soon as the abbreviation's last character is typed
    delimiter, // on an expansion key, which stays after the expansion
    dropDelimiter, // on an expansion key, which is not typed after it
};

template <> struct EnumTraits<ExpansionTiming> {
    static constexpr std::array cases{ExpansionTiming::immediately, ExpansionTiming::delimiter,
                                      ExpansionTiming::dropDelimiter};
};

std::string_view toRaw(ExpansionTiming timing);
// Short label for the snippet editor's controls.
std::string_view word(ExpansionTiming timing);
// Longer label for the group settings and the settings window.
std::string_view phrase(ExpansionTiming timing);

} // namespace typlark::core
