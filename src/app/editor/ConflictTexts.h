// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "core/SnippetGroup.h"
#include "core/Uuid.h"
#include "matcher/Conflict.h"

namespace typlark::app {

using ConflictTextMap = std::unordered_map<core::Uuid, std::string>;

// Per snippet, a short sentence on its trigger conflict, from the pairwise
// conflicts of the last matcher rebuild; a later conflict of the same
// snippet replaces an earlier one. Labels are looked up in one pass over
// the library, so the cost does not grow with conflicts times snippets.
ConflictTextMap conflictTexts(const std::vector<matcher::Conflict>& conflicts,
                              const std::vector<core::SnippetGroup>& groups);

} // namespace typlark::app
