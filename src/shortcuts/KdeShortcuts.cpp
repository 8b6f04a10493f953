// SPDX-License-Identifier: GPL-3.0-or-later
#include <set>

#include "Accelerators.h"
#include "DesktopShortcuts.h"

namespace typlark::shortcuts::desktop {

namespace {

// Components that are the desktop itself rather than an application.
const std::set<std::string, std::less<>>& desktopComponents()
{
    // A transparent comparator, so lookups need no string copy. Components in this set are
    // reported as the desktop rather than under their own name.
    static const std::set<std::string, std::less<>> names{"kwin",
                                                          "plasmashell",
                                                          "ksmserver",
                                                          "kaccess",
                                                          "mediacontrol",
                                                          "KDE Keyboard Layout Switcher",
                                                          "org_kde_powerdevil",
                                                          "kded5",
                                                          "khotkeys",
                                                          "kcm_touchpad"};
    return names;
}

// Strips spaces, tabs and the '\r' of CRLF files from both ends.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The comma-separated fields of a value; "\," is a comma inside a field.
std::vector<std::string> fields(std::string_view value)
{
    // Starts with one empty field, so even an empty value gives parts[0], which appendGroup relies
    // on. "\t" becomes a tab, and any other escaped character is kept as it stands.
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char next = value[i + 1];
            out.back() += next == 't' ? '\t' : next;
            ++i;
        } else if (value[i] == ',') {
            out.emplace_back();
        } else {
            out.back() += value[i];
        }
    }
    return out;
}

// A field can hold several sequences separated by tabs. Each is trimmed, and empty ones are
// dropped.
std::vector<std::string> sequences(const std::string& field)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= field.size()) {
        auto end = field.find('\t', start);
        if (end == std::string::npos)
            end = field.size();
        const auto one = trimmed(std::string_view(field).substr(start, end - start));
        if (!one.empty())
            out.emplace_back(one);
        start = end + 1;
    }
    return out;
}

// One "[component]" section: its key lines kept in file order, with the friendly name pulled out.
struct Group {
    std::string component;
    std::string friendlyName;
    std::vector<std::pair<std::string, std::string>> entries;
};

// Keys before the first header, or under a malformed header, have no component and are dropped.
void appendGroup(const Group& group, std::vector<ShortcutClaim>& out)
{
    if (group.component.empty())
        return;
    std::string id = group.component;
    if (id.ends_with(".desktop"))
        id.resize(id.size() - 8);
    const std::string owner = !group.friendlyName.empty() ? group.friendlyName : id;
    const bool system = desktopComponents().count(group.component) > 0;
    for (const auto& [action, value] : group.entries) {
        if (action.starts_with("_k_"))
            continue;
        const auto parts = fields(value);
        // The first field is the sequence list, and the third, when present and non-empty, is the
        // label. For "Meta+E\tCtrl+Alt+E,none,Launch Dolphin" this gives two sequences labelled
        // "Launch Dolphin".
        const std::string label = parts.size() >= 3 && !parts[2].empty() ? parts[2] : action;
        for (const auto& sequence : sequences(parts[0])) {
            const auto combo = accelerators::fromQtSequence(sequence);
            if (!combo || !combo->hasModifier())
                continue;
            // Desktop components are reported as "KDE Plasma" system claims. Others are preference
            // claims under their friendly name or their id, with ".desktop" stripped.
            out.push_back({*combo, system ? "KDE Plasma" : owner, id, label,
                           system ? ShortcutClaim::Source::system : ShortcutClaim::Source::preferences, true});
        }
    }
}

} // namespace

// A group is only complete at the next header or at the end, hence the flush at each '[' and after
// the loop.
std::vector<ShortcutClaim> kdeClaims(std::string_view text)
{
    std::vector<ShortcutClaim> out;
    Group group;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const auto line = trimmed(text.substr(start, end - start));
        start = end + 1;
        // Blank lines and '#' comments are skipped.
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            appendGroup(group, out);
            group = {};
            // "[kwin]" or, for launchable applications, "[services][org.kde.konsole.desktop]".
            auto name = line;
            // Removes the ten characters of "[services]", leaving "[org.kde.konsole.desktop]". A
            // bare "[services]" leaves too little and gives no component.
            if (name.starts_with("[services]"))
                name.remove_prefix(10);
            if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
                group.component = std::string(name.substr(1, name.size() - 2));
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        // Splits at the first '=', so later '=' characters stay in the value. Keys and values are
        // trimmed.
        const std::string key(trimmed(line.substr(0, equals)));
        const std::string value(trimmed(line.substr(equals + 1)));
        if (key == "_k_friendly_name")
            group.friendlyName = value;
        else
            group.entries.emplace_back(key, value);
    }
    appendGroup(group, out);
    return out;
}

} // namespace typlark::shortcuts::desktop
