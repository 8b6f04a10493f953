// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ShortcutClaim.h"

namespace typlark::shortcuts {

// Where a scan looks. `current()` fills it from this session; tests point it
// at fixture folders and give their own answers.
struct ScanEnvironment {
    std::filesystem::path home;
    std::filesystem::path configHome; // $XDG_CONFIG_HOME, default ~/.config
    std::string currentDesktop; // $XDG_CURRENT_DESKTOP
    // The name of an installed application by its id, none when it is not
    // installed.
    std::function<std::optional<std::string>(const std::string& id)> appName;
    // GNOME's keybindings (DesktopShortcuts.h), read only under GNOME; the
    // application hands in the platform's reader.
    std::function<std::string()> gnomeDump;
    // Of the given combinations, those a key grab of another client holds.
    std::function<std::vector<KeyCombo>(const std::vector<KeyCombo>&)> heldByOthers;
    // What to test with heldByOthers.
    std::vector<KeyCombo> probeCandidates;

    static ScanEnvironment current();
};

// Finds the global shortcuts already held, so Search Snippets can stay out
// of their way. No state; every function may run on any thread.
namespace ShortcutScanner {

// Desktop files this large or larger are not read.
inline constexpr std::uintmax_t maxFileBytes = 4'000'000;

// Every source in order, repeats (same id) kept once in order of first
// appearance: the desktop's keybindings, known defaults, live grabs.
std::vector<ShortcutClaim> scan(const ScanEnvironment& environment);

// GNOME (under a GNOME session), KDE Plasma and Xfce.
std::vector<ShortcutClaim> desktopClaims(const ScanEnvironment& environment);
std::vector<ShortcutClaim> installedDefaults(const ScanEnvironment& environment);
std::vector<ShortcutClaim> grabClaims(const ScanEnvironment& environment);

// The enabled claims on exactly this combination that are not the caller's
// own (`ignoring`, or an id that extends it after a ".").
std::vector<ShortcutClaim> conflicts(const KeyCombo& combo, const std::vector<ShortcutClaim>& claims,
                                     const std::string& ignoring);
// The first candidate without conflicts.
std::optional<KeyCombo> firstFree(const std::vector<KeyCombo>& candidates, const std::vector<ShortcutClaim>& claims,
                                  const std::string& ignoring);

} // namespace ShortcutScanner

} // namespace typlark::shortcuts
