// SPDX-License-Identifier: GPL-3.0-or-later
#include "MenuBarState.h"

namespace typlark::app {

// The checks run in priority order. Missing permissions with secure input on still give
// permissionMissing, and the holder is dropped.
MenuBarState MenuBarState::derive(bool permissionsSatisfied, bool secureInputEnabled, std::string_view holder,
                                  bool expansionEnabled)
{
    if (!permissionsSatisfied) {
        return permissionMissing();
    }
    if (secureInputEnabled) {
        return secureInputHeldBy(holder.empty() ? std::string("an app") : std::string(holder));
    }
    if (!expansionEnabled) {
        return disabled();
    }
    return normal();
}

std::string_view MenuBarState::word() const
{
    switch (kind) {
    case Kind::normal:
        return "normal";
    case Kind::disabled:
        return "disabled";
    case Kind::permissionMissing:
        return "permission-missing";
    case Kind::secureInput:
        return "secure-input";
    }
    // Reached only for a value outside the four kinds, which then reads as "normal".
    return "normal";
}

} // namespace typlark::app
