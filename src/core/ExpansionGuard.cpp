// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExpansionGuard.h"

#include "Unicode.h"

namespace typlark::core::ExpansionGuard {

// The check compares prefixes without regard to case. For example, "Org.KDE.Polkit-Agent" starts
// with "org.kde.polkit" and is forbidden. Each entry is lower-cased again on every call.
bool isForbidden(std::string_view appId)
{
    const std::string id = unicode::lowercased(appId);
    for (const auto entry : neverExpandIn) {
        if (id.starts_with(unicode::lowercased(entry))) {
            return true;
        }
    }
    return false;
}

bool allows(std::optional<std::string_view> appId)
{
    // An unknown or empty id counts as not allowed.
    if (!appId || appId->empty()) {
        return false;
    }
    return !isForbidden(*appId);
}

std::string refusal(std::optional<std::string_view> appId)
{
    // refusal does not call isForbidden. Any non-empty id gets the never-expand wording.
    if (!appId || appId->empty()) {
        return "the frontmost app could not be identified";
    }
    return std::string(*appId) + " is on the never-expand list (a password or lock screen)";
}

} // namespace typlark::core::ExpansionGuard
