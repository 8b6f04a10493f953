// SPDX-License-Identifier: GPL-3.0-or-later
#include "ShortcutScanner.h"

#include <set>

#include "DesktopShortcuts.h"
#include "core/AtomicFile.h"

namespace typlark::shortcuts {

namespace fs = std::filesystem;

namespace {

// The whole file, none when it cannot be read or is maxFileBytes or larger.
std::optional<std::string> readSmallFile(const fs::path& path)
{
    // A pipe or a device in a scanned folder must not hang the scan.
    auto bytes = core::AtomicFile::readRegular(path, static_cast<std::int64_t>(ShortcutScanner::maxFileBytes) - 1);
    // readRegular gets a limit one byte under maxFileBytes, so a file of exactly maxFileBytes
    // counts as too large. That case, and any read that fails, gives none.
    if (!bytes)
        return std::nullopt;
    return std::move(bytes).value();
}

// A shortcut an application is known to take once it is installed. Any one of the desktop-entry
// ids in ids counts as that application, and combo is the combination it claims.
struct KnownDefault {
    std::vector<std::string> ids;
    std::string owner;
    std::string label;
    KeyCombo combo;
};

// The table is a function-local static, built on the first call and shared by every caller after
// that.
const std::vector<KnownDefault>& knownDefaults()
{
    // By desktop-entry id.
    static const std::vector<KnownDefault> rows{
        {{"1password"}, "1Password", "Quick Access", {49, KeyCombo::shift | KeyCombo::cmd}},
        {{"1password"}, "1Password", "autofill in the browser", {42, KeyCombo::shift | KeyCombo::cmd}},
    };
    return rows;
}

// Tells whether name is one whole entry of the colon-separated list. For "ubuntu:GNOME", the entry
// "ubuntu" (0 to 6) is tested, then "GNOME" (7 to the end), which matches; "GNOME-Flashback" would
// not match "GNOME".
bool mentions(const std::string& desktops, std::string_view name)
{
    std::size_t start = 0;
    // The <= lets an empty last entry be tested. The loop ends once start steps past the size
    // after the final entry, so an empty list gets a single empty comparison.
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

std::vector<ShortcutClaim> ShortcutScanner::desktopClaims(const ScanEnvironment& environment)
{
    std::vector<ShortcutClaim> out;
    // Each source's vector is copied onto the end, so claims keep the order of their sources.
    auto append = [&](std::vector<ShortcutClaim> more) { out.insert(out.end(), more.begin(), more.end()); };
    // GNOME bindings are asked for only when a reader was given and the session names GNOME or
    // Unity. The KDE and Xfce files are tried under any desktop; a file that is missing or too
    // large adds nothing.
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
    // Each row gives at most one claim: the first of its ids that appName reports as installed is
    // used, and the break stops the same row from being claimed again under another id.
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
    // Without a grab probe, or without candidates to test, there is nothing to ask, so there are
    // no claims.
    if (!environment.heldByOthers || environment.probeCandidates.empty())
        return out;
    for (const auto& combo : environment.heldByOthers(environment.probeCandidates))
        out.push_back(
            {combo, "Another application", std::nullopt, "global shortcut", ShortcutClaim::Source::grab, true});
    return out;
}

std::vector<ShortcutClaim> ShortcutScanner::scan(const ScanEnvironment& environment)
{
    std::vector<ShortcutClaim> all = desktopClaims(environment);
    // The other sources come after the desktop's bindings in a fixed order. When an id repeats,
    // the earliest claim is the one kept.
    for (auto more : {installedDefaults(environment), grabClaims(environment)})
        all.insert(all.end(), more.begin(), more.end());

    std::vector<ShortcutClaim> out;
    std::set<std::string> seen;
    for (auto& claim : all) {
        // The second member of insert's result is true only the first time an id is seen.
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
        // A disabled claim, or a claim on any other combination, never conflicts.
        if (!claim.enabled || !(claim.combo == combo))
            continue;
        // The caller's own claims are skipped. With ignoring "app.x", the ids "app.x" and
        // "app.x.helper" are skipped, but "app.xy" is not.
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
    // Candidates are tried in the given order, so the caller's order is its preference. The result
    // is none when the list is empty or every candidate conflicts.
    for (const auto& candidate : candidates) {
        if (conflicts(candidate, claims, ignoring).empty())
            return candidate;
    }
    return std::nullopt;
}

} // namespace typlark::shortcuts
