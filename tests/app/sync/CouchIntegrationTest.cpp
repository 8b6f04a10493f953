// SPDX-License-Identifier: GPL-3.0-or-later
// Two real typlark processes, each with a library of its own, syncing
// through one CouchDB-protocol server (pouchdb-server on loopback) on the
// test desktop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <nlohmann/json.hpp>

#include "TwoLibraries.h"
#include "WaitUntil.h"
#include "core/StoreTempDir.h"
#include "sync/PouchServer.h"
#include "sync/couch/CouchServer.h"
#include "sync/couch/NetTransport.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using namespace typlark::app::sync::testing;
using typlark::test::waitUntil;
using namespace std::chrono_literals;

class CouchIntegration : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(typlark::test::PouchServer::shared().ready());
        // A's library was written before CouchDB and still says "iCloud".
        for (Computer* c : {&a, &b}) {
            writeJson(c->root / "settings.json",
                      {{"payload",
                        {{"hasSeenWelcome", true},
                         {"sync",
                          {{"mode", c == &a ? "iCloud" : "couchdb"},
                           {"folderPath", ""},
                           {"unresolvedConflicts", json::array()},
                           {"couchServer", typlark::test::PouchServer::shared().url()},
                           {"couchLibrary", library}}}}},
                       {"schemaVersion", 1}});
        }
        fs::create_directories(a.root / "groups");
        writeJson(a.groupFile(kWork),
                  groupJson(kWork, "Work",
                            {snippetJson("11111111-1111-4111-8111-111111111111", "sig", "Kind regards"),
                             snippetJson("22222222-2222-4222-8222-222222222222", "addr", "1 Main Street")}));
        writeJson(a.groupFile(kHome),
                  groupJson(kHome, "Home", {snippetJson("33333333-3333-4333-8333-333333333333", "wifi", "guest")}));
    }
    void launch(Computer& c) { c.launch("sync started: 127.0.0.1", 60'000); }
    static void quit(Computer& c) { c.quit(); }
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
    typlark::sync::couch::CouchServer server() const
    {
        return typlark::sync::couch::CouchServer(typlark::test::PouchServer::shared().url(),
                                                 std::make_shared<typlark::sync::couch::NetTransport>("", ""));
    }
    std::string logs() const { return "\nA: " + a.log() + "\nB: " + b.log(); }

    // A database of its own, whatever else the shared server holds.
    std::string library = "Integration " + std::to_string(::getpid()) + " " + std::to_string(std::rand());
    Computer a{"sync-a"};
    Computer b{"sync-b"};
};

} // namespace

TEST_F(CouchIntegration, TwoComputersShareOneServer)
{
    const std::string database = [&] {
        std::string name = "typlark-";
        bool dash = false;
        for (char ch : library) {
            const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (std::isalnum(static_cast<unsigned char>(lower))) {
                name.push_back(lower);
                dash = false;
            } else if (!dash) {
                name.push_back('-');
                dash = true;
            }
        }
        return name;
    }();

    // 1. A first, then B: B takes A's groups, its untouched samples go to
    // its trash; A's "iCloud" settings ran the CouchDB engine.
    launch(a);
    launch(b);
    EXPECT_TRUE(server().get(database, kWork).ok()) << logs();
    EXPECT_TRUE(waitUntil([&] { return fs::exists(b.groupFile(kWork)) && fs::exists(b.groupFile(kHome)); }, 30s, 50ms))
        << logs();
    EXPECT_TRUE(waitUntil([&] { return jsonNames(b.root / "groups").size() == 2; }, 30s, 50ms))
        << jsonNames(b.root / "groups").size();
    EXPECT_FALSE(typlark::test::entries(b.root / "trash").empty());

    // 2. An edit made while A was not running reaches B after A starts, and
    // the same the other way.
    quit(a);
    EXPECT_EQ(readJson(a.root / "settings.json")["payload"]["sync"]["mode"], "couchdb");
    editFile(a, kWork, "sig", "Best wishes", "2025-03-02T10:00:00Z");
    launch(a);
    EXPECT_TRUE(waitUntil([&] { return texts(b.groupFile(kWork))["sig"] == "Best wishes"; }, 30s, 50ms)) << logs();

    quit(b);
    editFile(b, kHome, "wifi", "visitor", "2025-03-02T11:00:00Z");
    launch(b);
    EXPECT_TRUE(waitUntil([&] { return texts(a.groupFile(kHome))["wifi"] == "visitor"; }, 30s, 50ms)) << logs();

    // 3. The same snippet changed on both while neither ran: B's later edit
    // wins on both, A's version is set aside at B, nothing is lost.
    quit(a);
    quit(b);
    editFile(a, kWork, "addr", "2 Side Road", "2025-03-03T10:00:00Z");
    editFile(b, kWork, "addr", "3 High Street", "2025-03-03T12:00:00Z");
    launch(a);
    launch(b);
    const std::map<std::string, std::string> expected{{"addr", "3 High Street"}, {"sig", "Best wishes"}};
    EXPECT_TRUE(waitUntil(
        [&] { return texts(a.groupFile(kWork)) == expected && texts(b.groupFile(kWork)) == expected; }, 30s, 50ms))
        << typlark::test::readFile(a.groupFile(kWork)) << typlark::test::readFile(b.groupFile(kWork)) << logs();
    const auto conflicts = jsonNames(b.root / "sync" / "conflicts");
    ASSERT_EQ(conflicts.size(), 1u) << logs();
    EXPECT_EQ(texts(b.root / "sync" / "conflicts" / conflicts[0]),
              (std::map<std::string, std::string>{{"addr", "2 Side Road"}}));

    // 4. A document deleted on the server takes the group out of both.
    const auto current = server().get(database, kHome);
    ASSERT_TRUE(current.ok());
    typlark::sync::couch::CouchDocument stub;
    stub.id = kHome;
    stub.rev = current->rev;
    stub.deleted = true;
    ASSERT_TRUE(server().save(database, {stub}).ok());
    EXPECT_TRUE(
        waitUntil([&] { return !fs::exists(a.groupFile(kHome)) && !fs::exists(b.groupFile(kHome)); }, 30s, 50ms))
        << logs();
    EXPECT_TRUE(fs::exists(a.groupFile(kWork)));
    EXPECT_TRUE(fs::exists(b.groupFile(kWork)));
    quit(a);
    quit(b);
    (void)server().deleteDatabase(database);
}
