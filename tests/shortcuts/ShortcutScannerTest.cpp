// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "TempDir.h"
#include "shortcuts/InstalledApps.h"
#include "shortcuts/PreferenceKeys.h"
#include "shortcuts/ShortcutScanner.h"

using namespace typlark::shortcuts;
namespace fs = std::filesystem;

namespace {

// Fixture files for these tests: a config folder and a dump of GNOME settings.
const fs::path kFixtures = fs::path(TYPLARK_TEST_FIXTURES) / "shortcuts";

} // namespace

TEST(ShortcutScanner, ReadableKeys)
{
    // readable() drops a leading "hotkey" or "GlobalShortcut_" and splits words at capitals,
    // underscores and dots. Only the first word is capitalised. A run of capitals stays with the
    // word after it, so "URLWindow" becomes "urlwindow".
    const std::pair<const char*, const char*> cases[] = {
        {"hotkeyShowMainWindow", "Show main window"},
        {"showURLWindow", "Show urlwindow"},
        {"toggle_panel", "Toggle panel"},
        {"Shortcut", "Shortcut"},
        {"GlobalShortcut_searchSnippets", "Search snippets"},
        {"com.example.open", "Com example open"},
        {"NoteTaker", "Note taker"},
    };
    for (const auto& [key, words] : cases)
        EXPECT_EQ(preferences::readable(key), words) << key;
}

TEST(ShortcutScanner, ScanKeepsTheFirstOfRepeatsAndAddsLiveGrabs)
{
    ScanEnvironment env;
    env.configHome = kFixtures / "config";
    // A colon-separated desktop list; having GNOME among its entries is enough for GNOME's
    // settings to be read, as the XFCE run at the end shows by contrast.
    env.currentDesktop = "ubuntu:GNOME";
    // Only the id "1password" resolves to an application name; that name is what the third
    // expected sentence below carries.
    env.appName = [](const std::string& id) -> std::optional<std::string> {
        if (id == "1password")
            return "1Password";
        return std::nullopt;
    };
    // GNOME's settings come from a fixture dump instead of a running desktop.
    env.gnomeDump = [] {
        std::ifstream in(kFixtures / "gnome-dump.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // heldByOthers receives these candidates and answers which of them another program holds.
    env.probeCandidates = {KeyCombo(49, KeyCombo::control | KeyCombo::option), KeyCombo(14, 0x300)};
    // The same grab reported twice is one claim.
    env.heldByOthers = [](const std::vector<KeyCombo>& candidates) {
        // Reporting the first candidate twice checks that the scan keeps one grab claim per
        // combination.
        return std::vector<KeyCombo>{candidates[0], candidates[0]};
    };

    const auto claims = ShortcutScanner::scan(env);
    int twice = 0;
    for (const auto& claim : claims)
        twice += claim.source == ShortcutClaim::Source::grab;
    EXPECT_EQ(twice, 1);

    // The claims come back in scan order: two desktop shortcuts, then the installed default. The
    // Xfce shortcut is among them although the desktop is GNOME.
    const auto quick = ShortcutScanner::conflicts(KeyCombo(49, 0x300), claims, "com.fernquist.typlark");
    std::vector<std::string> owners;
    for (const auto& claim : quick)
        owners.push_back(claim.sentence());
    EXPECT_EQ(owners,
              (std::vector<std::string>{"GNOME's Launcher (from a desktop shortcut)",
                                        "Xfce's rofi -show drun (from a desktop shortcut)",
                                        "1Password's Quick Access (from its default)"}));

    // The probed combination that another program holds conflicts only with the grab claim, which
    // names no owner.
    const auto held = ShortcutScanner::conflicts(KeyCombo(49, KeyCombo::control | KeyCombo::option), claims, "x");
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].sentence(), "Another application's global shortcut (from a key grab)");

    // Not under GNOME: its settings are not read.
    env.currentDesktop = "XFCE";
    for (const auto& claim : ShortcutScanner::scan(env))
        EXPECT_NE(claim.owner, "GNOME");
}

TEST(ShortcutScanner, ConflictsAndFirstFree)
{
    const KeyCombo taken(49, 0x300);
    // An enabled preferences claim on the taken combination, with the given application id.
    auto claim = [&](std::optional<std::string> id, bool enabled = true) {
        return ShortcutClaim{taken, "Someone", std::move(id), "thing", ShortcutClaim::Source::preferences, enabled};
    };
    const std::string own = "com.fernquist.typlark";
    // A claim by typlark's own id, or by that id with ".dev" added, is no conflict; a claim with
    // no id is.
    EXPECT_TRUE(ShortcutScanner::conflicts(taken, {claim(own), claim(own + ".dev")}, own).empty());
    EXPECT_EQ(ShortcutScanner::conflicts(taken, {claim(std::nullopt)}, own).size(), 1u);
    // An id that merely starts with the own id belongs to someone else.
    EXPECT_EQ(ShortcutScanner::conflicts(taken, {claim("com.fernquist.typlarkish")}, own).size(), 1u);
    // A disabled claim never conflicts, nor does a claim on another combination.
    EXPECT_TRUE(ShortcutScanner::conflicts(taken, {claim("other", false)}, own).empty());
    EXPECT_TRUE(ShortcutScanner::conflicts(KeyCombo(49, 0x100), {claim("other")}, own).empty());

    const std::vector<ShortcutClaim> claims{claim("other")};
    // firstFree returns nothing for an empty list or when every candidate is claimed. Otherwise it
    // returns the first unclaimed candidate, passing over repeats of a taken one.
    EXPECT_FALSE(ShortcutScanner::firstFree({}, claims, own));
    EXPECT_FALSE(ShortcutScanner::firstFree({taken}, claims, own));
    EXPECT_EQ(ShortcutScanner::firstFree({taken, taken, KeyCombo(14, 0x300)}, claims, own), KeyCombo(14, 0x300));
}

TEST(ShortcutScanner, InstalledDefaultsNeedTheApplication)
{
    ScanEnvironment env;
    env.appName = [](const std::string& id) -> std::optional<std::string> {
        return id == "1password" ? std::optional<std::string>("1Password") : std::nullopt;
    };
    // Only appName is set and only 1Password resolves, so its two defaults are all that come back,
    // in this order.
    const auto claims = ShortcutScanner::installedDefaults(env);
    ASSERT_EQ(claims.size(), 2u);
    EXPECT_EQ(claims[0].combo.display(), "Ctrl+Shift+Space");
    EXPECT_EQ(claims[1].combo.display(), "Ctrl+Shift+\\");
    EXPECT_EQ(claims[1].sentence(), "1Password's autofill in the browser (from its default)");
    // id() joins owner, action and shown combination with hyphens.
    EXPECT_EQ(claims[0].id(), "1Password-Quick Access-Ctrl+Shift+Space");
}

// An entry that is a pipe or a link to a device is passed over, not waited
// on, and the next folder's entry of that id still names the application.
TEST(InstalledApps, PipesAndDevicesAmongTheEntriesArePassedOver)
{
    const typlark::test::TempDir folder("typlark-installed");
    const fs::path& root = folder.path();
    fs::create_directories(root / "user");
    fs::create_directories(root / "system");
    // Opening a FIFO for reading blocks until a writer opens it, so reading this entry would hang.
    ASSERT_EQ(::mkfifo((root / "user/org.example.Pipe.desktop").c_str(), 0600), 0);
    // Reading /dev/zero never reaches end of file.
    fs::create_symlink("/dev/zero", root / "user/org.example.Zero.desktop");
    std::ofstream(root / "system/org.example.Pipe.desktop") << "[Desktop Entry]\nName=Pipe\n";
    // The user folder comes first; with its Pipe entry passed over, the name comes from the system
    // folder's entry.
    const InstalledApps apps({root / "user", root / "system"});
    EXPECT_EQ(apps.name("org.example.Pipe"), "Pipe");
    EXPECT_EQ(apps.name("org.example.Zero"), std::nullopt);
}
