// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string_view>

namespace typlark::shortcuts {

// Whether a property list (binary or XML) nests its arrays and dictionaries
// no deeper than `limit`. The property-list parser recurses once per level
// and a hostile file in another application's folder could overflow the
// stack, so this runs before it, without recursion. A binary list whose
// object table cannot be walked, or that fans out past a fixed visit budget,
// answers false too.
bool plistDepthWithin(std::string_view bytes, int limit);

} // namespace typlark::shortcuts
