// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "TempDir.h"
#include "shortcuts/InstalledApps.h"
#include "shortcuts/PreferenceCombos.h"
#include "shortcuts/ShortcutScanner.h"

using namespace typlark::shortcuts;
namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = fs::path(TYPLARK_TEST_FIXTURES) / "shortcuts";

std::map<std::string, ShortcutClaim> byLabel(const std::vector<ShortcutClaim>& claims)
{
    std::map<std::string, ShortcutClaim> out;
    for (const auto& claim : claims)
        out.emplace(claim.label, claim);
    return out;
}

struct TempHome {
    typlark::test::TempDir dir{"typlark-scan"};
    fs::path root = dir.path();
    TempHome() { fs::create_directories(root / "Library/Preferences"); }
    void write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(root / "Library/Preferences" / name, std::ios::binary) << bytes;
    }
};

// A property list holding one shortcut dictionary `depth` arrays deep.
std::string nestedPlist(int depth)
{
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>deep</key>)";
    for (int i = 0; i < depth; ++i)
        xml += "<array>";
    xml += "<dict><key>keyCode</key><integer>14</integer><key>modifiers</key><integer>256</integer></dict>";
    for (int i = 0; i < depth; ++i)
        xml += "</array>";
    return xml + "</dict></plist>";
}

} // namespace

TEST(ShortcutScanner, SystemHotKeys)
{
    const auto claims = byLabel(ShortcutScanner::systemClaims(kFixtures / "home"));
    ASSERT_EQ(claims.size(), 5u);

    EXPECT_EQ(claims.at("Show Spotlight search").combo.display(), "Ctrl+Space");
    EXPECT_TRUE(claims.at("Show Spotlight search").enabled);
    EXPECT_FALSE(claims.at("Select the previous input source").enabled);
    // A missing "enabled", or one that is a number, counts as enabled.
    EXPECT_TRUE(claims.at("Mission Control").enabled);
    EXPECT_TRUE(claims.at("Application windows").enabled);
    // An id missing from the table is named by its number.
    EXPECT_EQ(claims.at("keyboard shortcut 999").combo.display(), "Ctrl+Shift+E");
    for (const auto& [label, claim] : claims) {
        EXPECT_EQ(claim.owner, "macOS");
        EXPECT_EQ(claim.source, ShortcutClaim::Source::system);
    }
    // 65535, flags without a modifier and too few parameters give nothing.
    EXPECT_FALSE(claims.count("Switch to Desktop 1"));
    EXPECT_FALSE(claims.count("Volume down"));
    EXPECT_FALSE(claims.count("Show the desktop"));
}

TEST(ShortcutScanner, OtherApplicationsPreferences)
{
    ScanEnvironment env;
    env.appName = [](const std::string&) { return std::nullopt; };
    const auto claims = ShortcutScanner::preferenceClaims(kFixtures / "home", env);

    std::vector<std::string> shown;
    for (const auto& claim : claims) {
        shown.push_back(claim.combo.display() + " " + claim.label);
        EXPECT_EQ(claim.owner, "Note taker"); // from the id's last part: not installed
        EXPECT_EQ(claim.appID, "com.example.NoteTaker");
    }
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown,
              (std::vector<std::string>{
                  "Ctrl+Alt+Space Show main window", // JSON text, carbon bits 2304
                  "Ctrl+E Quick entry", // carbon bits 256
                  "Ctrl+Shift+C Paste last", // JSON name
                  "Ctrl+Shift+D Archived", // binary plist inside data
                  "Ctrl+Shift+P Nested", // searched member by member
                  "Ctrl+Shift+V Open clipboard", // JSON actionKey
                  "Ctrl+Space Toggle panel", // flag word 0x100000
                  "Ctrl+Space Twice",
                  "Ctrl+Space Twice",
              }));
}

TEST(ShortcutScanner, ReadableKeys)
{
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

TEST(ShortcutScanner, DeepFilesAreNotFollowedAndLargeFilesAreSkipped)
{
    TempHome home;
    home.write("org.example.Shallow.plist", nestedPlist(10));
    home.write("org.example.Deep.plist", nestedPlist(100));
    // Deep enough to overflow the parser's stack if it were handed over.
    home.write("org.example.Hostile.plist", nestedPlist(200'000));
    std::string large = nestedPlist(1);
    large.insert(large.find("</dict></plist>"), "<key>pad</key><string>" + std::string(4'000'000, 'x') + "</string>");
    home.write("org.example.Large.plist", large);

    ScanEnvironment env;
    const auto claims = ShortcutScanner::preferenceClaims(home.root, env);
    ASSERT_EQ(claims.size(), 1u);
    EXPECT_EQ(*claims[0].appID, "org.example.Shallow");
    EXPECT_EQ(claims[0].combo.display(), "Ctrl+E");
}

TEST(ShortcutScanner, DeepJsonTextIsNotParsed)
{
    std::string json = R"({"a":)";
    for (int i = 0; i < 100'000; ++i)
        json += "[";
    const auto node = preferences::PlistPtr(plist_new_string((json + R"(, "keyCode": 1})").c_str()));
    EXPECT_TRUE(preferences::combos(node.get(), "k").empty());
}

TEST(ShortcutScanner, ScanKeepsTheFirstOfRepeatsAndAddsLiveGrabs)
{
    ScanEnvironment env;
    env.home = kFixtures / "home";
    env.configHome = kFixtures / "config";
    env.currentDesktop = "ubuntu:GNOME";
    env.appName = [](const std::string& id) -> std::optional<std::string> {
        if (id == "1password")
            return "1Password";
        return std::nullopt;
    };
    env.gnomeDump = [] {
        std::ifstream in(kFixtures / "gnome-dump.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    env.probeCandidates = {KeyCombo(49, KeyCombo::control | KeyCombo::option), KeyCombo(14, 0x300)};
    env.heldByOthers = [](const std::vector<KeyCombo>& candidates) { return std::vector<KeyCombo>{candidates[0]}; };

    const auto claims = ShortcutScanner::scan(env);
    int twice = 0;
    for (const auto& claim : claims)
        twice += claim.label == "Twice";
    EXPECT_EQ(twice, 1);

    const auto quick = ShortcutScanner::conflicts(KeyCombo(49, 0x300), claims, "com.fernquist.typlark");
    std::vector<std::string> owners;
    for (const auto& claim : quick)
        owners.push_back(claim.sentence());
    EXPECT_EQ(owners,
              (std::vector<std::string>{"GNOME's Launcher (from a desktop shortcut)",
                                        "Xfce's rofi -show drun (from a desktop shortcut)",
                                        "1Password's Quick Access (from its default)"}));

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
    auto claim = [&](std::optional<std::string> id, bool enabled = true) {
        return ShortcutClaim{taken, "Someone", std::move(id), "thing", ShortcutClaim::Source::preferences, enabled};
    };
    const std::string own = "com.fernquist.typlark";
    EXPECT_TRUE(ShortcutScanner::conflicts(taken, {claim(own), claim(own + ".dev")}, own).empty());
    EXPECT_EQ(ShortcutScanner::conflicts(taken, {claim(std::nullopt)}, own).size(), 1u);
    EXPECT_EQ(ShortcutScanner::conflicts(taken, {claim("com.fernquist.typlarkish")}, own).size(), 1u);
    EXPECT_TRUE(ShortcutScanner::conflicts(taken, {claim("other", false)}, own).empty());
    EXPECT_TRUE(ShortcutScanner::conflicts(KeyCombo(49, 0x100), {claim("other")}, own).empty());

    const std::vector<ShortcutClaim> claims{claim("other")};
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
    const auto claims = ShortcutScanner::installedDefaults(env);
    ASSERT_EQ(claims.size(), 2u);
    EXPECT_EQ(claims[0].combo.display(), "Ctrl+Shift+Space");
    EXPECT_EQ(claims[1].combo.display(), "Ctrl+Shift+\\");
    EXPECT_EQ(claims[1].sentence(), "1Password's autofill in the browser (from its default)");
    EXPECT_EQ(claims[0].id(), "1Password-Quick Access-Ctrl+Shift+Space");
}

// An entry that is a pipe or a link to a device is passed over, not waited
// on, and the next folder's entry of that id still names the application.
TEST(InstalledApps, PipesAndDevicesAmongTheEntriesArePassedOver)
{
    const fs::path root = fs::temp_directory_path() / ("typlark-installed-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "user");
    fs::create_directories(root / "system");
    ASSERT_EQ(::mkfifo((root / "user/org.example.Pipe.desktop").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", root / "user/org.example.Zero.desktop");
    std::ofstream(root / "system/org.example.Pipe.desktop") << "[Desktop Entry]\nName=Pipe\n";
    const InstalledApps apps({root / "user", root / "system"});
    EXPECT_EQ(apps.name("org.example.Pipe"), "Pipe");
    EXPECT_EQ(apps.name("org.example.Zero"), std::nullopt);
    fs::remove_all(root);
}
