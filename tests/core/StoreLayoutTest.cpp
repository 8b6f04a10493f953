// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <map>

#include "core/StoreLayout.h"

using namespace typlark::core;

namespace {

// A fake environment built from a map, so the tests never read or change the process environment;
// a name missing from the map reads as unset.
StoreLayout::Environment env(std::map<std::string, std::string> values)
{
    return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
        if (auto it = values.find(std::string(name)); it != values.end()) {
            return it->second;
        }
        return std::nullopt;
    };
}

} // namespace

// Each path is the root joined with a fixed name; a group file takes the upper-case form of the id
// plus ".json".
TEST(StoreLayoutTest, NamesUnderTheRoot)
{
    const StoreLayout layout("/lib");
    EXPECT_EQ(layout.settingsFile(), "/lib/settings.json");
    EXPECT_EQ(layout.groupsDirectory(), "/lib/groups");
    EXPECT_EQ(layout.versionsDirectory(), "/lib/versions");
    EXPECT_EQ(layout.backupsDirectory(), "/lib/backups");
    EXPECT_EQ(layout.diagnosticsDirectory(), "/lib/diagnostics");
    EXPECT_EQ(layout.trashDirectory(), "/lib/trash");
    const auto id = Uuid::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(id);
    EXPECT_EQ(layout.groupFile(*id), "/lib/groups/E621E1F8-C36C-495A-93FC-0C247A3E6E5F.json");
    // Only settings.json, groups and versions are backed up, in that order, each name paired with
    // its full path; backups, diagnostics and trash are left out.
    const auto items = layout.backedUpItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].first, "settings.json");
    EXPECT_EQ(items[1].first, "groups");
    EXPECT_EQ(items[2].first, "versions");
    EXPECT_EQ(items[2].second, "/lib/versions");
}

TEST(StoreLayoutTest, StandardRootFollowsXdgDataHome)
{
    // Without XDG_DATA_HOME the root falls back to HOME/.local/share/Typlark.
    EXPECT_EQ(StoreLayout::standard(env({{"HOME", "/home/ann"}})).root(), "/home/ann/.local/share/Typlark");
    EXPECT_EQ(StoreLayout::standard(env({{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "/data"}})).root(), "/data/Typlark");
    // Relative or empty values are invalid per the XDG rules and ignored.
    EXPECT_EQ(StoreLayout::standard(env({{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "rel"}})).root(),
              "/home/ann/.local/share/Typlark");
    EXPECT_EQ(StoreLayout::standard(env({{"HOME", "/home/ann"}, {"XDG_DATA_HOME", ""}})).root(),
              "/home/ann/.local/share/Typlark");
}

TEST(StoreLayoutTest, StoreRootVariableRedirects)
{
    struct Case {
        std::optional<std::string> value;
        std::string root;
        bool redirected;
    };
    // The current directory is needed because a value that is neither absolute nor "~" or "~/..."
    // is taken relative to it: "~other/lib" gets no home expansion, and two spaces are not treated
    // as empty.
    const auto cwd = std::filesystem::current_path();
    // The redirect flag compares the value as written with the standard root, so the exact
    // standard path is no redirect but the same path with a trailing slash is; an unset or empty
    // value gives the standard root.
    const std::vector<Case> cases = {
        {std::nullopt, "/home/ann/.local/share/Typlark", false},
        {"", "/home/ann/.local/share/Typlark", false},
        {"~/lib", "/home/ann/lib", true},
        {"~", "/home/ann", true},
        {"/tmp/x", "/tmp/x", true},
        {"/home/ann/.local/share/Typlark", "/home/ann/.local/share/Typlark", false},
        // Another written form of the same folder counts as redirected.
        {"/home/ann/.local/share/Typlark/", "/home/ann/.local/share/Typlark/", true},
        {"~other/lib", (cwd / "~other/lib").string(), true},
        {"  ", (cwd / "  ").string(), true},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> values{{"HOME", "/home/ann"}};
        if (c.value) {
            values["TYPLARK_STORE_ROOT"] = *c.value;
        }
        // An unset variable shows as "(unset)" in a failure, so it can be told apart from the
        // empty case.
        SCOPED_TRACE(c.value.value_or("(unset)"));
        EXPECT_EQ(StoreLayout::configured(env(values)).root(), std::filesystem::path(c.root));
        EXPECT_EQ(StoreLayout::isRedirected(env(values)), c.redirected);
    }
}
