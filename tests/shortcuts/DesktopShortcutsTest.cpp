// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "shortcuts/DesktopShortcuts.h"

using namespace typlark::shortcuts;

namespace {

std::string fixture(const std::string& name)
{
    // The file is read in binary mode, so its bytes, line endings included, reach the parser
    // unchanged.
    std::ifstream in(std::string(TYPLARK_TEST_FIXTURES) + "/shortcuts/" + name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Each claim becomes its combo's display text, a space, and its sentence, so a whole list compares
// in one EXPECT_EQ and a failure shows every line.
std::vector<std::string> sentences(const std::vector<ShortcutClaim>& claims)
{
    std::vector<std::string> out;
    for (const auto& claim : claims)
        out.push_back(claim.combo.display() + " " + claim.sentence());
    return out;
}

} // namespace

TEST(DesktopShortcuts, GnomeKeybindingsIncludingCustomOnes)
{
    // Expected claims come in the order of the dump; Super+Space and its Shift variant come from
    // the same input-source setting.
    const auto claims = desktop::gnomeClaims(fixture("gnome-dump.txt"));
    // Print and XF86 keys have no key code; empty and disabled lists give nothing.
    EXPECT_EQ(sentences(claims),
              (std::vector<std::string>{
                  "Super+Space GNOME's Switch input source (from a desktop shortcut)",
                  "Shift+Super+Space GNOME's Switch input source backward (from a desktop shortcut)",
                  "Super+Home GNOME's Switch to workspace 1 (from a desktop shortcut)",
                  "Alt+F4 GNOME's Close (from a desktop shortcut)",
                  "Alt+Space GNOME's Activate window menu (from a desktop shortcut)",
                  "Super+S GNOME's Toggle overview (from a desktop shortcut)",
                  "Ctrl+Alt+T GNOME's Terminal (from a desktop shortcut)",
                  "Ctrl+Shift+Space GNOME's Launcher (from a desktop shortcut)",
              }));
    // The first claim, Super+Space, is attributed to the GNOME Settings application.
    EXPECT_EQ(claims.front().appID, "org.gnome.Settings");
}

TEST(DesktopShortcuts, KdeGlobalShortcutsFile)
{
    // The fixture path mirrors a user's config directory, so the KDE file sits under "config/".
    const auto claims = desktop::kdeClaims(fixture("config/kglobalshortcutsrc"));
    EXPECT_EQ(sentences(claims),
              (std::vector<std::string>{
                  "Ctrl+F9 KDE Plasma's Toggle Present Windows (Current desktop) (from a desktop shortcut)",
                  "Super+D KDE Plasma's Peek at Desktop (from a desktop shortcut)",
                  "Alt+Tab KDE Plasma's Walk Through Windows (from a desktop shortcut)",
                  "Super+Tab KDE Plasma's Walk Through Windows (from a desktop shortcut)",
                  "Ctrl+Super+Escape KDE Plasma's Kill Window (from a desktop shortcut)",
                  "Alt+Space KRunner's KRunner (from its settings)",
                  "Alt+F2 KRunner's KRunner (from its settings)",
                  "Ctrl+Alt+T org.kde.konsole's _launch (from its settings)",
              }));
    // Index 5 is the first KRunner claim, Alt+Space, which carries KRunner's own application id.
    EXPECT_EQ(claims[5].appID, "org.kde.krunner");
}

TEST(DesktopShortcuts, XfceChannelUsesTheCustomSetWhenItOverrides)
{
    // This channel file's custom set overrides the default one, so only the custom shortcuts
    // appear in the result.
    const auto claims = desktop::xfceClaims(
        fixture("config/xfce4/xfconf/xfce-perchannel-xml/xfce4-keyboard-shortcuts.xml"));
    EXPECT_EQ(sentences(claims),
              (std::vector<std::string>{
                  "Ctrl+Alt+T Xfce's exo-open --launch TerminalEmulator (from a desktop shortcut)",
                  "Ctrl+Shift+Space Xfce's rofi -show drun (from a desktop shortcut)",
                  "Alt+F4 Xfce's Close window (from a desktop shortcut)",
                  "Super+Tab Xfce's Switch window (from a desktop shortcut)",
              }));
    // Malformed XML and empty input both give no claims instead of failing.
    EXPECT_TRUE(desktop::xfceClaims("<not xml").empty());
    EXPECT_TRUE(desktop::xfceClaims("").empty());
}
