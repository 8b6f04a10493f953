// SPDX-License-Identifier: GPL-3.0-or-later
// The autostart entry the login switch writes and removes, in a throw-away
// XDG_CONFIG_HOME.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "TempDir.h"
#include "platform/linux/XdgAutostartLoginItem.h"

using typlark::platform::XdgAutostartLoginItem;
namespace fs = std::filesystem;

namespace {

constexpr const char* appID = "com.fernquist.typlark";

// Points XDG_CONFIG_HOME at a fresh folder for one test, and back after.
class ConfigHome : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
            m_old = old;
        }
        ::setenv("XDG_CONFIG_HOME", m_home.path().c_str(), 1);
    }
    void TearDown() override
    {
        if (m_old) {
            ::setenv("XDG_CONFIG_HOME", m_old->c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
    }

    fs::path autostart() const { return m_home.path() / "autostart"; }

    static std::string read(const fs::path& file)
    {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void write(const fs::path& file, const std::string& text)
    {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

    typlark::test::TempDir m_home;
    std::optional<std::string> m_old;
};

TEST_F(ConfigHome, OnWritesTheEntryInTheStandardFolderOffRemovesIt)
{
    XdgAutostartLoginItem item({}, appID, "/opt/Typlark/typlark");
    EXPECT_EQ(item.file(), autostart() / "com.fernquist.typlark.desktop");
    EXPECT_FALSE(item.isEnabled());

    ASSERT_TRUE(item.enable().ok());
    EXPECT_TRUE(item.isEnabled());
    const std::string text = read(item.file());
    EXPECT_TRUE(text.starts_with("[Desktop Entry]\nType=Application\nName=Typlark\n")) << text;
    EXPECT_NE(text.find("\nExec=\"/opt/Typlark/typlark\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIcon=com.fernquist.typlark\n"), std::string::npos) << text;

    // Someone else's entry in the same folder is left alone.
    write(autostart() / "org.example.other.desktop", "[Desktop Entry]\nExec=other\n");
    ASSERT_TRUE(item.disable().ok());
    EXPECT_FALSE(fs::exists(item.file()));
    EXPECT_FALSE(item.isEnabled());
    EXPECT_TRUE(fs::exists(autostart() / "org.example.other.desktop"));
    EXPECT_TRUE(item.disable().ok()) << "no entry is not a failure";
    // Nothing but the entries: no temporary file left beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(autostart()), fs::directory_iterator()), 1);
}

TEST_F(ConfigHome, WithoutXdgConfigHomeTheFolderIsUnderHome)
{
    ::unsetenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(XdgAutostartLoginItem::standardFolder(), fs::path(home) / ".config/autostart");
    // A relative XDG_CONFIG_HOME is not used, as the base directory
    // specification asks.
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ(XdgAutostartLoginItem::standardFolder(), fs::path(home) / ".config/autostart");
}

// An entry the user turned off in the desktop's own settings counts as off;
// the same keys in another group do not.
TEST_F(ConfigHome, AnEntryTurnedOffElsewhereReadsAsOff)
{
    const struct {
        const char* text;
        bool enabled;
    } cases[] = {
        {"[Desktop Entry]\nExec=typlark\n", true},
        {"[Desktop Entry]\nExec=typlark\nHidden=true\n", false},
        {"[Desktop Entry]\n  X-GNOME-Autostart-enabled=false  \n", false},
        {"[Desktop Entry]\r\nHidden=true\r\n", false},
        {"[Desktop Entry]\nExec=typlark\n[Desktop Action quit]\nHidden=true\n", true},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", true},
    };
    XdgAutostartLoginItem item({}, appID, "/usr/bin/typlark");
    for (const auto& c : cases) {
        write(item.file(), c.text);
        EXPECT_EQ(item.isEnabled(), c.enabled) << c.text;
    }
    // A folder where the entry should be is not an entry.
    fs::remove(item.file());
    fs::create_directories(item.file());
    EXPECT_FALSE(item.isEnabled());
}

// The program path goes through the desktop entry's three escaping rules,
// so a launcher runs exactly that file.
TEST_F(ConfigHome, TheProgramPathIsQuotedAsTheSpecificationAsks)
{
    const struct {
        const char* program;
        const char* exec;
    } cases[] = {
        {"/opt/My Apps/typlark", R"(Exec="/opt/My Apps/typlark")"},
        {R"(/opt/a"b/typlark)", R"(Exec="/opt/a\\"b/typlark")"},
        {"/opt/$HOME/`x`/typlark", R"(Exec="/opt/\\$HOME/\\`x\\`/typlark")"},
        {R"(/opt/back\slash/typlark)", R"(Exec="/opt/back\\\\slash/typlark")"},
        {"/opt/100%/typlark", R"(Exec="/opt/100%%/typlark")"},
    };
    for (const auto& c : cases) {
        XdgAutostartLoginItem item({}, appID, c.program);
        ASSERT_TRUE(item.enable().ok());
        EXPECT_NE(read(item.file()).find(std::string("\n") + c.exec + "\n"), std::string::npos) << c.program << "\n"
                                                                                                << read(item.file());
    }
}

// Each failure says what could not be done to which file; none throws.
TEST_F(ConfigHome, WhatCannotBeWrittenOrRemovedSaysSo)
{
    XdgAutostartLoginItem item({}, appID, "/usr/bin/typlark");
    // A file where the folder should be.
    write(autostart(), "");
    const auto noFolder = item.enable();
    ASSERT_FALSE(noFolder.ok());
    EXPECT_TRUE(noFolder.error().starts_with("Could not create the folder " + autostart().string() + ": "))
        << noFolder.error();

    // A folder, not empty, where the entry should be: it cannot be
    // replaced or removed (not even by root).
    fs::remove(autostart());
    write(item.file() / "inside", "");
    const auto noEntry = item.enable();
    ASSERT_FALSE(noEntry.ok());
    EXPECT_TRUE(noEntry.error().starts_with("Could not write " + item.file().string() + ": ")) << noEntry.error();
    EXPECT_FALSE(item.isEnabled());
    const auto notRemoved = item.disable();
    ASSERT_FALSE(notRemoved.ok());
    EXPECT_TRUE(notRemoved.error().starts_with("Could not remove " + item.file().string() + ": "))
        << notRemoved.error();
}

} // namespace
