// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/FormField.h"

namespace typlark::importers {

// Rewrites TextExpander's % macros as Typlark tokens. A pure function of the
// text that never fails: what it does not recognise is kept as written and
// noted.
struct TextExpanderMacros {
    struct Translation {
        std::string content;
        // Fields the fill macros make, in order of first appearance, one per
        // name (names compared without regard to case).
        std::vector<core::FormField> fields;
        // One sentence per macro dropped, guessed at or kept as written.
        std::vector<std::string> notes;

        bool operator==(const Translation&) const = default;
    };

    static Translation translate(std::string_view text);
    static std::vector<core::FormField> fields(std::string_view text);
    // A strftime-style format ("%d.%m.%Y") as a date pattern ("dd.MM.yyyy").
    static std::string strftime(std::string_view format);
};

} // namespace typlark::importers
