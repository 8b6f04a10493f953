// SPDX-License-Identifier: GPL-3.0-or-later
// Two real typlark processes, each with a library of its own, syncing
// through one shared folder on the test desktop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>

#include "TwoLibraries.h"
#include "WaitUntil.h"
#include "core/StoreTempDir.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using namespace typlark::app::sync::testing;
using typlark::test::waitUntil;
using namespace std::chrono_literals;

class SyncIntegration : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = shared.path() / "Shared" / "Team Snippets";
        fs::create_directories(folder);
        for (Computer* c : {&a, &b}) {
            writeJson(
                c->root / "settings.json",
                {{"payload",
                  {{"hasSeenWelcome", true},
                   {"sync",
                    {{"mode", "folder"}, {"folderPath", folder.string()}, {"unresolvedConflicts", json::array()}}}}},
                 {"schemaVersion", 1}});
        }
        // A's own groups; B starts with the sample library.
        fs::create_directories(a.root / "groups");
        writeJson(a.groupFile(kWork),
                  groupJson(kWork, "Work",
                            {snippetJson("11111111-1111-4111-8111-111111111111", "sig", "Kind regards"),
                             snippetJson("22222222-2222-4222-8222-222222222222", "addr", "1 Main Street")}));
        writeJson(a.groupFile(kHome),
                  groupJson(kHome, "Home", {snippetJson("33333333-3333-4333-8333-333333333333", "wifi", "guest")}));
    }
    void launch(Computer& c)
    {
        // Started means the first exchange is over. A second copy on one
        // display waits up to 15 s for the keyboard before sync's step.
        c.launch("sync started: Team Snippets", 45'000);
    }
    static void quit(Computer& c) { c.quit(); }
    // Edits one snippet of a library's group file while its process is not
    // running, stamping it at the given time.
    static void editFile(const Computer& c, const std::string& group, const std::string& abbreviation,
                         const std::string& content, const std::string& at)
    {
        json doc = readJson(c.groupFile(group));
        for (auto& s : doc["payload"]["snippets"]) {
            if (s["abbreviation"] == abbreviation) {
                s["content"] = content;
                s["modifiedAt"] = at;
            }
        }
        doc["payload"]["modifiedAt"] = at;
        writeJson(c.groupFile(group), doc);
    }

    // Both flight logs, for a failure's message.
    std::string logs() const { return "\nA: " + a.log() + "\nB: " + b.log(); }

    // The folder both computers sync through.
    typlark::test::TempDir shared;
    fs::path folder;
    Computer a{"sync-a"};
    Computer b{"sync-b"};
};

} // namespace

TEST_F(SyncIntegration, TwoComputersShareOneFolder)
{
    // 1. A first, then B: B takes A's groups, and its untouched samples go
    // to its trash instead of doubling.
    launch(a);
    launch(b);
    EXPECT_TRUE(waitUntil(
        [&] {
            return fs::exists(folder / "groups" / (kWork + ".json")) && fs::exists(b.groupFile(kWork))
                && fs::exists(b.groupFile(kHome));
        },
        30s, 50ms))
        << b.log();
    EXPECT_TRUE(waitUntil([&] { return jsonNames(b.root / "groups").size() == 2; }, 30s, 50ms))
        << jsonNames(b.root / "groups").size();
    EXPECT_FALSE(typlark::test::entries(b.root / "trash").empty());
    EXPECT_EQ(jsonNames(folder / "groups").size(), 2u);

    // 2. An edit made while A was not running reaches B after A starts, and
    // the same the other way.
    quit(a);
    editFile(a, kWork, "sig", "Best wishes", "2025-03-02T10:00:00Z");
    launch(a);
    EXPECT_TRUE(waitUntil([&] { return texts(b.groupFile(kWork))["sig"] == "Best wishes"; }, 30s, 50ms))
        << typlark::test::readFile(b.groupFile(kWork)) << "\nA: " << a.log() << "\nB: " << b.log()
        << "\nfolder: " << typlark::test::readFile(folder / "groups" / (kWork + ".json"));

    quit(b);
    editFile(b, kHome, "wifi", "visitor", "2025-03-02T11:00:00Z");
    launch(b);
    EXPECT_TRUE(waitUntil([&] { return texts(a.groupFile(kHome))["wifi"] == "visitor"; }, 30s, 50ms))
        << typlark::test::readFile(a.groupFile(kHome)) << logs();

    // 3. The same snippet changed on both while neither ran: B's later edit
    // wins on both, A's version is set aside at B, nothing else changes.
    quit(a);
    quit(b);
    editFile(a, kWork, "addr", "2 Side Road", "2025-03-03T10:00:00Z");
    editFile(b, kWork, "addr", "3 High Street", "2025-03-03T12:00:00Z");
    launch(a);
    launch(b);
    const std::map<std::string, std::string> expected{{"addr", "3 High Street"}, {"sig", "Best wishes"}};
    EXPECT_TRUE(waitUntil(
        [&] { return texts(a.groupFile(kWork)) == expected && texts(b.groupFile(kWork)) == expected; }, 30s, 50ms))
        << typlark::test::readFile(a.groupFile(kWork)) << typlark::test::readFile(b.groupFile(kWork));
    const auto conflicts = jsonNames(b.root / "sync" / "conflicts");
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(texts(b.root / "sync" / "conflicts" / conflicts[0]),
              (std::map<std::string, std::string>{{"addr", "2 Side Road"}}));
    EXPECT_EQ(texts(a.groupFile(kHome)), (std::map<std::string, std::string>{{"wifi", "visitor"}}));
    EXPECT_EQ(texts(b.groupFile(kHome)), (std::map<std::string, std::string>{{"wifi", "visitor"}}));

    // 4. A removal marker in the shared folder takes the group out of both.
    fs::rename(folder / "groups" / (kHome + ".json"),
               folder / "groups" / (kHome + ".removed-2025-03-04T05-06-07.json"));
    EXPECT_TRUE(
        waitUntil([&] { return !fs::exists(a.groupFile(kHome)) && !fs::exists(b.groupFile(kHome)); }, 30s, 50ms));
    for (Computer* c : {&a, &b}) {
        bool trashed = false;
        for (const auto& name : typlark::test::entries(c->root / "trash")) {
            trashed = trashed || name.starts_with(kHome);
        }
        EXPECT_TRUE(trashed) << c->root;
    }
    EXPECT_GE(a.count("sync started: Team Snippets"), 1);
    EXPECT_GE(b.count("sync started: Team Snippets"), 1);
    quit(a);
    quit(b);
}

// An older copy of a group saved in the shared folder under another UUID
// name (a user's backup copy, a sync tool's duplicate) and a file of another
// name whose payload claims the group: neither computer takes them, both
// say so in their flight log, and the group's own file stays as it is.
TEST_F(SyncIntegration, StrayCopiesInTheFolderReplaceNothing)
{
    launch(a);
    launch(b);
    const fs::path shared = folder / "groups" / (kWork + ".json");
    ASSERT_TRUE(waitUntil([&] { return fs::exists(shared) && fs::exists(b.groupFile(kWork)); }, 30s, 50ms)) << logs();
    const auto expected = texts(shared);
    ASSERT_EQ(expected.at("sig"), "Kind regards");
    const std::string own = typlark::test::readFile(shared);

    json older = readJson(shared);
    for (auto& s : older["payload"]["snippets"]) {
        s["content"] = "an older text";
    }
    older["payload"]["snippets"].erase(1);
    older["payload"]["modifiedAt"] = "2030-01-01T00:00:00Z";
    const std::string strayName = "3F2504E0-4F89-41D3-9A0C-0305E82C3301.json";
    writeJson(folder / "groups" / strayName, older);
    json impostor = groupJson(kWork, "Work",
                              {snippetJson("11111111-1111-4111-8111-111111111111", "sig", "hijacked"),
                               snippetJson("44444444-4444-4444-8444-444444444444", "new", "planted")});
    impostor["payload"]["modifiedAt"] = "2030-01-01T00:00:00Z";
    const std::string impostorName = "9B1DEB4D-3B7D-4BAD-9BDD-2B0D7B3DCB6D.json";
    writeJson(folder / "groups" / impostorName, impostor);

    for (const Computer* c : {&a, &b}) {
        EXPECT_TRUE(waitUntil([&] { return c->count(strayName) >= 1 && c->count(impostorName) >= 1; }, 30s, 50ms))
            << c->log();
    }
    EXPECT_EQ(texts(a.groupFile(kWork)), expected);
    EXPECT_EQ(texts(b.groupFile(kWork)), expected);
    EXPECT_EQ(typlark::test::readFile(shared), own);
    EXPECT_TRUE(typlark::test::entries(a.root / "sync" / "conflicts").empty());
    EXPECT_TRUE(typlark::test::entries(b.root / "sync" / "conflicts").empty());
    quit(a);
    quit(b);
}
