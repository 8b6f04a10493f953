// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/TokenPaletteMenus.h"

#include <map>

#include "tokens/Modifier.h"

namespace typlark::app {

// Built once on the first call and returned by reference, so every caller shares one menu. Each
// row pairs a title with the template text it inserts.
const PaletteMenu& fillInMenu()
{
    static const PaletteMenu menu{{
        {"A field to type in", "{\u2038Field}"},
        {"An optional section", "{#Section}\u2038{/}"},
    }};
    return menu;
}

const PaletteMenu& dateMenu()
{
    static const PaletteMenu menu{{
        {"Today", "{date}"},
        {"Today, short", "{date MMM d, yyyy}"},
        {"Today, sortable", "{date yyyy-MM-dd}"},
        {"The time", "{time}"},
        {"Day of the week", "{date EEEE}"},
        {"Tomorrow", "{date +1d MMMM d, yyyy}"},
        {"Next week", "{date +1w MMMM d, yyyy}"},
        {"A month out", "{date +1M MMMM d, yyyy}"},
        {"Your own format", "{date \u2038MMMM d, yyyy}"},
    }};
    return menu;
}

const PaletteMenu& keyMenu()
{
    // Builds a single section from display titles and key names; for example, "Forward Delete"
    // becomes the template "{key forwardDelete}".
    static const PaletteMenu menu = [] {
        const std::vector<std::pair<std::string, std::string>> keys = {
            {"Tab", "tab"},
            {"Return", "return"},
            {"Escape", "escape"},
            {"Up", "up"},
            {"Down", "down"},
            {"Left", "left"},
            {"Right", "right"},
            {"Home", "home"},
            {"End", "end"},
            {"Delete", "delete"},
            {"Forward Delete", "forwardDelete"},
        };
        PaletteSection section;
        for (const auto& [title, name] : keys) {
            section.push_back({title, "{key " + name + "}"});
        }
        return PaletteMenu{section};
    }();
    return menu;
}

// Two sections: the plain clipboard, then one row per modifier name in the order given. Known
// names take their wording from the map. Any other name is used as written, with a lowercase ASCII
// first letter raised, so "reverse" becomes "Reverse". Either way the template is
// "{clipboard|name}", and an empty name keeps an empty title.
PaletteMenu clipboardMenu(const std::vector<std::string>& modifierNames)
{
    static const std::map<std::string, std::string> words = {
        {"uppercase", "UPPERCASE"},
        {"lowercase", "lowercase"},
        {"capitalize", "First letter capitalized"},
        {"titlecase", "Title Case"},
        {"trim", "Trimmed"},
        {"urlencode", "URL-encoded"},
        {"jsonescape", "JSON-escaped"},
        {"firstline", "First line only"},
    };
    PaletteSection modifiers;
    for (const auto& name : modifierNames) {
        std::string title;
        if (const auto found = words.find(name); found != words.end()) {
            title = found->second;
        } else {
            title = name;
            if (!title.empty() && title[0] >= 'a' && title[0] <= 'z') {
                title[0] = static_cast<char>(title[0] - 'a' + 'A');
            }
        }
        modifiers.push_back({title, "{clipboard|" + name + "}"});
    }
    return {{{"As copied", "{clipboard}"}}, modifiers};
}

// Built once, from every name in tokens::Modifier::names, in that order.
const PaletteMenu& clipboardMenu()
{
    static const PaletteMenu menu = [] {
        std::vector<std::string> names;
        for (const auto name : tokens::Modifier::names) {
            names.emplace_back(name);
        }
        return clipboardMenu(names);
    }();
    return menu;
}

} // namespace typlark::app
