// SPDX-License-Identifier: GPL-3.0-or-later
#include "ShortcutScanner.h"

#include <plist/plist.h>

#include <charconv>
#include <chrono>
#include <map>
#include <set>
#include <sstream>

#include "DesktopShortcuts.h"
#include "PreferenceCombos.h"
#include "core/AtomicFile.h"

namespace typlark::shortcuts {

namespace fs = std::filesystem;
using preferences::PlistPtr;

namespace {

// The whole file, none when it cannot be read or is maxFileBytes or larger.
std::optional<std::string> readSmallFile(const fs::path& path)
{
    // A pipe or a device in a scanned folder must not hang the scan.
    auto bytes = core::AtomicFile::readRegular(path, static_cast<std::int64_t>(ShortcutScanner::maxFileBytes) - 1);
    if (!bytes)
        return std::nullopt;
    return std::move(bytes).value();
}

struct Freed {
    void operator()(void* p) const { std::free(p); }
};

std::optional<std::uint64_t> wordValue(plist_t node)
{
    if (!node)
        return std::nullopt;
    if (plist_get_node_type(node) == PLIST_UINT) {
        std::uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return v;
    }
    if (plist_get_node_type(node) == PLIST_REAL) {
        double v = 0;
        plist_get_real_val(node, &v);
        return v >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(v)) : std::nullopt;
    }
    return std::nullopt;
}

bool isNumber(plist_t node)
{
    return node && (plist_get_node_type(node) == PLIST_UINT || plist_get_node_type(node) == PLIST_REAL);
}

const std::map<int, std::string>& systemNames()
{
    static const std::map<int, std::string> names{
        {7, "Move focus to the menu bar"},
        {8, "Move focus to the taskbar"},
        {11, "Move focus to the window drawer"},
        {12, "Show Launchpad"},
        {27, "Show the desktop"},
        {32, "Mission Control"},
        {33, "Application windows"},
        {36, "Show notification center"},
        {51, "Mute"},
        {52, "Volume down"},
        {53, "Volume up"},
        {57, "Move focus to the status menus"},
        {59, "Change the input source"},
        {60, "Select the previous input source"},
        {61, "Select the next input source"},
        {64, "Show Spotlight search"},
        {65, "Show the Spotlight file window"},
        {79, "Move left a space"},
        {81, "Move right a space"},
        {98, "Show Help menu"},
        {118, "Switch to Desktop 1"},
        {160, "Show Launchpad"},
        {162, "Show Quick Note"},
        {163, "Show Notification Center"},
        {164, "Do Not Disturb"},
        {175, "Show the Emoji picker"},
        {179, "Show Focus"},
        {184, "Screenshot and recording options"},
        {190, "Take a screenshot of the screen"},
    };
    return names;
}

struct KnownDefault {
    std::vector<std::string> ids;
    std::string owner;
    std::string label;
    KeyCombo combo;
};

const std::vector<KnownDefault>& knownDefaults()
{
    // 1Password's Linux desktop entry is "1password"; the other rows name
    // applications of the original desktop and match only where such an id is
    // installed.
    static const std::vector<KnownDefault> rows{
        {{"1password"}, "1Password", "Quick Access", {49, KeyCombo::shift | KeyCombo::cmd}},
        {{"1password"}, "1Password", "autofill in the browser", {42, KeyCombo::shift | KeyCombo::cmd}},
        {{"com.runningwithcrayons.Alfred", "com.runningwithcrayons.Alfred-4"},
         "Alfred",
         "its search window",
         {49, KeyCombo::option}},
        {{"com.raycast.macos"}, "Raycast", "its search window", {49, KeyCombo::option}},
        {{"com.apple.Spotlight"}, "macOS", "Spotlight", {49, KeyCombo::cmd}},
        {{"com.culturedcode.ThingsMac"}, "Things", "Quick Entry", {49, KeyCombo::control}},
    };
    return rows;
}

std::string ownerName(const std::string& appID, const ScanEnvironment& environment)
{
    if (environment.appName) {
        if (auto name = environment.appName(appID))
            return *name;
    }
    std::string last;
    std::size_t start = 0;
    while (start <= appID.size()) {
        auto end = appID.find('.', start);
        if (end == std::string::npos)
            end = appID.size();
        if (end > start)
            last = appID.substr(start, end - start);
        start = end + 1;
    }
    return last.empty() ? appID : preferences::readable(last);
}

bool mentions(const std::string& desktops, std::string_view name)
{
    std::size_t start = 0;
    while (start <= desktops.size()) {
        auto end = desktops.find(':', start);
        if (end == std::string::npos)
            end = desktops.size();
        if (std::string_view(desktops).substr(start, end - start) == name)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

std::string ShortcutScanner::systemName(int id)
{
    if (auto it = systemNames().find(id); it != systemNames().end())
        return it->second;
    return "keyboard shortcut " + std::to_string(id);
}

std::vector<ShortcutClaim> ShortcutScanner::systemClaims(const fs::path& home)
{
    std::vector<ShortcutClaim> out;
    const auto bytes = readSmallFile(home / "Library/Preferences/com.apple.symbolichotkeys.plist");
    if (!bytes)
        return out;
    const PlistPtr root = preferences::parsePlist(*bytes);
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT)
        return out;
    plist_t keys = plist_dict_get_item(root.get(), "AppleSymbolicHotKeys");
    if (!keys || plist_get_node_type(keys) != PLIST_DICT)
        return out;

    plist_dict_iter it = nullptr;
    plist_dict_new_iter(keys, &it);
    std::unique_ptr<void, Freed> iterator(it);
    while (true) {
        char* rawKey = nullptr;
        plist_t entry = nullptr;
        plist_dict_next_item(keys, it, &rawKey, &entry);
        std::unique_ptr<char, Freed> key(rawKey);
        if (!entry)
            break;
        const std::string_view name(rawKey ? rawKey : "");
        int id = 0;
        const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), id);
        if (name.empty() || ec != std::errc{} || end != name.data() + name.size())
            continue;
        if (plist_get_node_type(entry) != PLIST_DICT)
            continue;
        plist_t value = plist_dict_get_item(entry, "value");
        if (!value || plist_get_node_type(value) != PLIST_DICT)
            continue;
        plist_t parameters = plist_dict_get_item(value, "parameters");
        if (!parameters || plist_get_node_type(parameters) != PLIST_ARRAY || plist_array_get_size(parameters) < 3)
            continue;
        plist_t codeNode = plist_array_get_item(parameters, 1);
        plist_t flagsNode = plist_array_get_item(parameters, 2);
        if (!isNumber(codeNode) || !isNumber(flagsNode))
            continue;
        const auto keyCode = static_cast<std::uint32_t>(*wordValue(codeNode));
        if (keyCode == 65535)
            continue;
        const KeyCombo combo = KeyCombo::fromFlags(keyCode, *wordValue(flagsNode));
        if (!combo.hasModifier())
            continue;
        bool enabled = true;
        plist_t enabledNode = plist_dict_get_item(entry, "enabled");
        if (enabledNode && plist_get_node_type(enabledNode) == PLIST_BOOLEAN) {
            std::uint8_t flag = 1;
            plist_get_bool_val(enabledNode, &flag);
            enabled = flag != 0;
        }
        out.push_back({combo, "macOS", std::string("com.apple.systempreferences"), systemName(id),
                       ShortcutClaim::Source::system, enabled});
    }
    return out;
}

std::vector<ShortcutClaim> ShortcutScanner::preferenceClaims(const fs::path& home, const ScanEnvironment& environment)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now()
        + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(budget));
    std::vector<ShortcutClaim> out;

    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(home / "Library/Preferences", ec), end; !ec && it != end; it.increment(ec))
        files.push_back(it->path());

    for (const auto& file : files) {
        if (file.extension() != ".plist")
            continue;
        if (Clock::now() > deadline)
            break;
        const std::string appID = file.stem().string();
        if (appID.starts_with("com.apple."))
            continue;
        const auto bytes = readSmallFile(file);
        if (!bytes)
            continue;
        const PlistPtr root = preferences::parsePlist(*bytes);
        if (!root || plist_get_node_type(root.get()) != PLIST_DICT)
            continue;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(root.get(), &it);
        std::unique_ptr<void, Freed> iterator(it);
        while (true) {
            char* rawKey = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(root.get(), it, &rawKey, &value);
            std::unique_ptr<char, Freed> key(rawKey);
            if (!value)
                break;
            const std::string keyText(rawKey ? rawKey : "");
            for (const auto& found : preferences::combos(value, keyText, 1)) {
                if (!found.combo.hasModifier())
                    continue;
                out.push_back({found.combo, ownerName(appID, environment), appID,
                               found.label ? *found.label : preferences::readable(keyText),
                               ShortcutClaim::Source::preferences, true});
            }
        }
    }
    return out;
}

std::vector<ShortcutClaim> ShortcutScanner::desktopClaims(const ScanEnvironment& environment)
{
    std::vector<ShortcutClaim> out;
    auto append = [&](std::vector<ShortcutClaim> more) { out.insert(out.end(), more.begin(), more.end()); };
    if (environment.gnomeDump
        && (mentions(environment.currentDesktop, "GNOME") || mentions(environment.currentDesktop, "Unity")))
        append(desktop::gnomeClaims(environment.gnomeDump()));
    if (const auto kde = readSmallFile(environment.configHome / "kglobalshortcutsrc"))
        append(desktop::kdeClaims(*kde));
    if (const auto xfce = readSmallFile(environment.configHome
                                        / "xfce4/xfconf/xfce-perchannel-xml/xfce4-keyboard-shortcuts.xml"))
        append(desktop::xfceClaims(*xfce));
    return out;
}

std::vector<ShortcutClaim> ShortcutScanner::installedDefaults(const ScanEnvironment& environment)
{
    std::vector<ShortcutClaim> out;
    if (!environment.appName)
        return out;
    for (const auto& row : knownDefaults()) {
        for (const auto& id : row.ids) {
            if (environment.appName(id)) {
                out.push_back({row.combo, row.owner, id, row.label, ShortcutClaim::Source::knownDefault, true});
                break;
            }
        }
    }
    return out;
}

std::vector<ShortcutClaim> ShortcutScanner::grabClaims(const ScanEnvironment& environment)
{
    std::vector<ShortcutClaim> out;
    if (!environment.heldByOthers || environment.probeCandidates.empty())
        return out;
    for (const auto& combo : environment.heldByOthers(environment.probeCandidates))
        out.push_back(
            {combo, "Another application", std::nullopt, "global shortcut", ShortcutClaim::Source::grab, true});
    return out;
}

std::vector<ShortcutClaim> ShortcutScanner::scan(const ScanEnvironment& environment)
{
    std::vector<ShortcutClaim> all = systemClaims(environment.home);
    for (auto more : {preferenceClaims(environment.home, environment), desktopClaims(environment),
                      installedDefaults(environment), grabClaims(environment)})
        all.insert(all.end(), more.begin(), more.end());

    std::vector<ShortcutClaim> out;
    std::set<std::string> seen;
    for (auto& claim : all) {
        if (seen.insert(claim.id()).second)
            out.push_back(std::move(claim));
    }
    return out;
}

std::vector<ShortcutClaim> ShortcutScanner::conflicts(const KeyCombo& combo, const std::vector<ShortcutClaim>& claims,
                                                      const std::string& ignoring)
{
    std::vector<ShortcutClaim> out;
    for (const auto& claim : claims) {
        if (!claim.enabled || !(claim.combo == combo))
            continue;
        if (claim.appID && (*claim.appID == ignoring || claim.appID->starts_with(ignoring + ".")))
            continue;
        out.push_back(claim);
    }
    return out;
}

std::optional<KeyCombo> ShortcutScanner::firstFree(const std::vector<KeyCombo>& candidates,
                                                   const std::vector<ShortcutClaim>& claims,
                                                   const std::string& ignoring)
{
    for (const auto& candidate : candidates) {
        if (conflicts(candidate, claims, ignoring).empty())
            return candidate;
    }
    return std::nullopt;
}

} // namespace typlark::shortcuts
