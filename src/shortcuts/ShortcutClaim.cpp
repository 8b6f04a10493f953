// SPDX-License-Identifier: GPL-3.0-or-later
#include "ShortcutClaim.h"

namespace typlark::shortcuts {

// For owner "Files" and label "Search", this gives "Files-Search-" followed by the combo's display
// text.
std::string ShortcutClaim::id() const
{
    return owner + "-" + label + "-" + combo.display();
}

std::string ShortcutClaim::sentence() const
{
    // For example, source grab gives "… (from a key grab)".
    return owner + "'s " + label + " (from " + std::string(word(source)) + ")";
}

std::string_view ShortcutClaim::word(Source source)
{
    switch (source) {
    case Source::system:
        return "a desktop shortcut";
    case Source::preferences:
        return "its settings";
    case Source::knownDefault:
        return "its default";
    case Source::grab:
        return "a key grab";
    }
    // Reached only for a value outside the four enumerators.
    return "";
}

// These names are what fromRaw accepts back, so fromRaw(toRaw(s)) returns s for each of the four
// sources.
std::string_view ShortcutClaim::toRaw(Source source)
{
    switch (source) {
    case Source::system:
        return "system";
    case Source::preferences:
        return "preferences";
    case Source::knownDefault:
        return "knownDefault";
    case Source::grab:
        return "grab";
    }
    return "";
}

// Linear search over the four sources; an unknown name gives none.
std::optional<ShortcutClaim::Source> ShortcutClaim::fromRaw(std::string_view raw)
{
    for (auto s : {Source::system, Source::preferences, Source::knownDefault, Source::grab}) {
        if (toRaw(s) == raw)
            return s;
    }
    return std::nullopt;
}

} // namespace typlark::shortcuts
