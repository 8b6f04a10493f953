// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>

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

} // namespace typlark::testing
