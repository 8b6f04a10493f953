// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace typlark::app {

// The items joined as a list in the user's language ("A and B",
// "A, B, and C" in English), by ICU's list format.
std::string joinedList(const std::vector<std::string>& items);

} // namespace typlark::app
