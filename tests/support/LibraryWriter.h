// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/Settings.h"
#include "core/SnippetGroup.h"

namespace typlark::core {
class SnippetStore;
}

namespace typlark::testing {

// Loads the library at `root` (made when missing), lets `fill` change it
// through the store and saves it as the application itself writes it, for a
// real typlark started on it. False when the store could not load or save.
bool writeLibrary(const std::string& root, const std::function<void(core::SnippetStore&)>& fill);

// The same for one group and what `configure` sets.
bool writeLibrary(const std::string& root, const core::SnippetGroup& group,
                  const std::function<void(core::Settings&)>& configure);

// A snippet with a fresh id whose label is its abbreviation.
core::Snippet namedSnippet(const std::string& abbreviation, const std::string& content);

// A group with a fresh id holding `snippets`.
core::SnippetGroup namedGroup(const std::string& name, std::vector<core::Snippet> snippets);

// A library in use: its welcome seen (no window over the test's), written
// for the global prefix already (nothing to move onto it).
void inUse(core::Settings& settings);

} // namespace typlark::testing
