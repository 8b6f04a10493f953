// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Signal.h"

#include <cstdint>

namespace typlark::app {

// What the Suggestions pane needs of the suggestion engine. Its adapter is
// the engine's.
class SuggestionCapture {
public:
    virtual ~SuggestionCapture() = default;
    // Reads the suggestion settings and switches phrase capture to match;
    // turning it off forgets every count.
    virtual void apply() = 0;
    // The total of all phrase counts this session.
    virtual std::int64_t captured() const = 0;
    // Empties the phrase table and the turned-down phrases, and records
    // that it did.
    virtual void forget() = 0;
    // captured() changed.
    core::Signal<> changed;
};

} // namespace typlark::app
