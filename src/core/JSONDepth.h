// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string_view>

namespace typlark::core {

// Whether JSON text nests its arrays and objects no deeper than `limit`,
// counting brackets outside strings, without recursion. Parsers, and
// writing, comparing and freeing a parsed value, recurse once per level: a
// file nested without end must be refused before it reaches them.
bool jsonDepthWithin(std::string_view text, std::size_t limit);

} // namespace typlark::core
