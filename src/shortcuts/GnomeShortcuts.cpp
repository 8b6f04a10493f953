// SPDX-License-Identifier: GPL-3.0-or-later
#include <cctype>
#include <map>
#include <optional>

#include "Accelerators.h"
#include "DesktopShortcuts.h"

namespace typlark::shortcuts::desktop {

namespace {

// Custom keybinding lines name this schema followed by ":<path>".
constexpr std::string_view kCustomSchema = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";

// The strings of a printed GVariant: 'a' or ['a', 'b'] or @as [].
std::vector<std::string> quotedStrings(std::string_view value)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char quote = value[i];
        if (quote != '\'' && quote != '"')
            continue;
        std::string text;
        for (++i; i < value.size() && value[i] != quote; ++i) {
            if (value[i] == '\\' && i + 1 < value.size())
                ++i;
            text += value[i];
        }
        out.push_back(std::move(text));
    }
    return out;
}

// "switch-to-workspace-1" becomes "Switch to workspace 1".
std::string labelOf(std::string_view key)
{
    std::string out(key);
    for (char& c : out) {
        if (c == '-' || c == '_')
            c = ' ';
    }
    if (!out.empty())
        out[0] = char(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

// Every built-in GNOME binding is credited to the desktop itself, as a system claim.
ShortcutClaim gnomeClaim(KeyCombo combo, std::string label)
{
    return {combo, "GNOME", std::string("org.gnome.Settings"), std::move(label), ShortcutClaim::Source::system, true};
}

} // namespace

std::vector<ShortcutClaim> gnomeClaims(std::string_view dump)
{
    std::vector<ShortcutClaim> out;
    struct Custom {
        std::string name;
        std::vector<std::string> bindings;
    };
    // Custom entries collect name and binding across separate lines before they are emitted. They
    // come out in the order their paths first appear, which `customOrder` records.
    std::map<std::string, Custom> customs; // by path, in path order
    std::vector<std::string> customOrder;

    std::size_t start = 0;
    while (start < dump.size()) {
        auto end = dump.find('\n', start);
        if (end == std::string_view::npos)
            end = dump.size();
        const std::string_view line = dump.substr(start, end - start);
        start = end + 1;

        // The value is everything after the second space, so values containing spaces stay whole.
        // Lines with fewer than three fields are skipped.
        const auto firstSpace = line.find(' ');
        if (firstSpace == std::string_view::npos)
            continue;
        const auto secondSpace = line.find(' ', firstSpace + 1);
        if (secondSpace == std::string_view::npos)
            continue;
        const std::string_view schema = line.substr(0, firstSpace);
        const std::string_view key = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        const std::string_view value = line.substr(secondSpace + 1);

        if (schema.starts_with(kCustomSchema)) {
            // Skips the ':' after the schema name to get the path. A schema exactly equal to
            // kCustomSchema gets an empty path instead of going out of range.
            const std::string path(schema.substr(std::min(schema.size(), kCustomSchema.size() + 1)));
            if (!customs.count(path))
                customOrder.push_back(path);
            auto& custom = customs[path];
            const auto strings = quotedStrings(value);
            if (key == "name" && !strings.empty())
                custom.name = strings.front();
            else if (key == "binding")
                custom.bindings = strings;
            continue;
        }
        // This key's value lists the custom paths, not accelerators.
        if (key == "custom-keybindings")
            continue;
        // Bindings without a modifier are dropped, so a bare key never becomes a claim.
        for (const auto& accelerator : quotedStrings(value)) {
            if (const auto combo = accelerators::fromGtkAccelerator(accelerator); combo && combo->hasModifier())
                out.push_back(gnomeClaim(*combo, labelOf(key)));
        }
    }
    // Custom bindings follow all the built-in ones in the output. Without a name line they get a
    // generic label.
    for (const auto& path : customOrder) {
        const auto& custom = customs[path];
        for (const auto& accelerator : custom.bindings) {
            if (const auto combo = accelerators::fromGtkAccelerator(accelerator); combo && combo->hasModifier())
                out.push_back(gnomeClaim(*combo, custom.name.empty() ? "custom shortcut" : custom.name));
        }
    }
    return out;
}

} // namespace typlark::shortcuts::desktop
