// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace typlark::app {

// The plain words for the insertion engines, shared by the log and the
// statistics.
namespace EngineWords {
// "AXReplace" → "Swap in place", "KeyEvents" → "Type it out",
// "Pasteboard" → "Paste"; any other text unchanged.
std::string word(std::string_view engine);
} // namespace EngineWords

} // namespace typlark::app
