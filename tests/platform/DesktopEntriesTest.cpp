// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TempDir.h"
#include "platform/linux/DesktopEntries.h"

using namespace typlark::platform;
namespace fs = std::filesystem;

namespace {

struct EntriesFixture : ::testing::Test {
    typlark::test::TempDir dir{"typlark-entries"};
    fs::path root = dir.path();
    fs::path user = root / "home/applications";
    fs::path system = root / "usr/applications";

    void SetUp() override
    {
        write(system / "code.desktop", "[Desktop Entry]\nName=Code\nStartupWMClass=Code\n");
        write(system / "org.gnome.TextEditor.desktop", "[Desktop Entry]\nName=Text Editor\n");
        // A vendor sub-folder makes "kde-kate" the id.
        write(system / "kde/kate.desktop", "[Desktop Entry]\nName=Kate\nStartupWMClass = kate\n");
        // StartupWMClass outside the main group does not count.
        write(system / "other.desktop", "[Desktop Action x]\nStartupWMClass=Firefox\n[Desktop Entry]\nName=O\n");
        write(system / "firefox-esr.desktop", "[Desktop Entry]\nName=Firefox\nStartupWMClass=Firefox-esr\n");
        // The user's own entry overrides the system one with the same class.
        write(user / "my-code.desktop", "[Desktop Entry]\nStartupWMClass=code\n");
    }

    static void write(const fs::path& path, const std::string& text)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
};

} // namespace

TEST_F(EntriesFixture, ApplicationIds)
{
    DesktopEntries entries({user, system});
    struct Case {
        WindowClassFacts facts;
        std::string id;
    };
    const std::vector<Case> cases{
        {{"org.gnome.Nautilus", "org.gnome.Nautilus", "Org.gnome.Nautilus"}, "org.gnome.Nautilus"},
        {{"", "code", "Code"}, "my-code"},
        {{"", "kate", "kate"}, "kde-kate"},
        {{"", "Navigator", "Firefox-esr"}, "firefox-esr"},
        // No StartupWMClass: the entry's id matches the class.
        {{"", "gnome-text-editor", "org.gnome.TextEditor"}, "org.gnome.TextEditor"},
        // Nothing matches: the lower-cased class.
        {{"", "typlark_qt_target", "Typlark_qt_target"}, "typlark_qt_target"},
        {{"", "Navigator", "Firefox"}, "firefox"},
        {{"", "", ""}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(entries.applicationId(c.facts), c.id) << c.facts.className;
    }
}

TEST_F(EntriesFixture, NewEntriesAreSeen)
{
    DesktopEntries entries({user, system});
    EXPECT_EQ(entries.applicationId({"", "zed", "Zed"}), "zed");
    write(user / "dev.zed.Zed.desktop", "[Desktop Entry]\nStartupWMClass=Zed\n");
    EXPECT_EQ(entries.applicationId({"", "zed", "Zed"}), "dev.zed.Zed");
}

// Terminals are known by what they are: Debian's xterm entry is called
// "debian-xterm", so a list of ids alone does not find it.
TEST_F(EntriesFixture, TerminalsByCategoryOrWindowClass)
{
    write(system / "debian-xterm.desktop",
          "[Desktop Entry]\nName=XTerm\nCategories=System;TerminalEmulator;\nStartupWMClass=XTerm\n");
    write(system / "org.example.Shell.desktop", "[Desktop Entry]\nCategories = GTK;TerminalEmulator\n");
    // The category outside the main group, or as part of a longer word, does not count.
    write(
        system / "notes.desktop",
        "[Desktop Entry]\nCategories=Office;TerminalEmulatorish;\n[Desktop Action t]\nCategories=TerminalEmulator;\n");
    // The user's own entry without the category overrides a system one.
    write(system / "retro.desktop", "[Desktop Entry]\nCategories=TerminalEmulator;\n");
    write(user / "retro.desktop", "[Desktop Entry]\nCategories=Game;\n");
    DesktopEntries entries({user, system});
    struct Case {
        WindowClassFacts facts;
        bool terminal;
    };
    const std::vector<Case> cases{
        {{"", "xterm", "XTerm"}, true},
        {{"", "uxterm", "UXTerm"}, true},
        {{"", "shell", "Shell"}, false},
        {{"org.example.Shell", "", ""}, true},
        // No desktop entry: known by WM_CLASS.
        {{"", "urxvt", "URxvt"}, true},
        {{"", "kitty", "kitty"}, true},
        {{"", "tilda", "Tilda"}, true},
        {{"", "Alacritty", "Alacritty"}, true},
        {{"", "notes", "Notes"}, false},
        {{"", "retro", "Retro"}, false},
        {{"", "code", "Code"}, false},
        {{"", "", ""}, false},
    };
    for (const auto& c : cases) {
        const auto id = entries.applicationId(c.facts);
        EXPECT_EQ(entries.isTerminal(c.facts, id), c.terminal) << c.facts.className << " " << c.facts.gtkApplicationId;
    }
    EXPECT_EQ(entries.applicationId({"", "xterm", "XTerm"}), "debian-xterm");
}

TEST(DesktopEntriesDirsTest, FollowTheXdgVariables)
{
    ::setenv("XDG_DATA_HOME", "/h/data", 1);
    ::setenv("XDG_DATA_DIRS", "/a:/b/", 1);
    const auto dirs = DesktopEntries::standardDirectories();
    ASSERT_EQ(dirs.size(), 3u);
    EXPECT_EQ(dirs[0], fs::path("/h/data/applications"));
    EXPECT_EQ(dirs[1], fs::path("/a/applications"));
    EXPECT_EQ(dirs[2], fs::path("/b/applications"));
    ::unsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(DesktopEntries::standardDirectories().back(), fs::path("/usr/share/applications"));
}
