// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace typlark::app {

// How many leading tags the tag line of a snippet row shows: the most k
// (from all of them down to one) whose chips, followed by a "+<hidden>" chip
// when some are hidden, fit the room; one when none does.
int visibleTagCount(const std::vector<double>& chipWidths, const std::function<double(int hidden)>& plusWidth,
                    double room, double spacing);

// The list's empty-state text.
std::string emptyListText(const std::string& search);

// The bulk bar's count: "2 selected".
std::string selectedText(std::size_t count);

} // namespace typlark::app
