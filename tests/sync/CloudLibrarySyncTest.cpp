// SPDX-License-Identifier: GPL-3.0-or-later
// The CouchDB library engine against a real CouchDB-protocol server
// (pouchdb-server on loopback), two simulated computers at a time.
#include <random>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "../support/Umask.h"
#include "LoopScheduler.h"
#include "PouchServer.h"
#include "SyncFixture.h"
#include "core/Clock.h"
#include "sync/couch/CloudLibrarySync.h"
#include "sync/couch/GroupRecord.h"
#include "sync/couch/ServerAddress.h"

using namespace typlark;
using namespace typlark::test;
using namespace typlark::sync::couch;
namespace fs = std::filesystem;
using Json = nlohmann::json;
using Activity = sync::SyncActivity;

namespace {

// Passes requests on to libcurl and counts the documents of each save.
class CountingTransport final : public HttpTransport {
public:
    // For a save, records how many documents it holds and takes the hook with std::exchange under
    // the lock, so the hook runs at most once; it runs outside the lock, so it can block without
    // holding the mutex. Every request then goes to libcurl. A save body that is not JSON makes
    // parse throw.
    CloudResult<HttpResponse> perform(const HttpRequest& request, const std::atomic<bool>& cancelled) override
    {
        if (request.url.find("/_bulk_docs") != std::string::npos) {
            std::function<void()> hook;
            {
                std::lock_guard lock(mutex);
                savedPerRequest.push_back(Json::parse(request.body)["docs"].size());
                hook = std::exchange(beforeFirstSave, nullptr);
            }
            if (hook) {
                hook();
            }
        }
        return inner.perform(request, cancelled);
    }
    std::mutex mutex;
    // One entry per save request, in order: 150 new groups give {100, 50}.
    std::vector<std::size_t> savedPerRequest;
    // Runs on the worker, once, before the first save goes out.
    std::function<void()> beforeFirstSave;
    NetTransport inner{"", ""};
};

std::string uniqueDatabase()
{
    // The counter makes every name within one process distinct; the random part lets separate runs
    // on one shared server pick different names.
    static std::mt19937 rng(std::random_device{}());
    static int counter = 0;
    return "typlark-test-" + std::to_string(rng() % 100000) + "-" + std::to_string(++counter);
}

// A simulated computer: its own temporary library and store with a 50 ms save delay, an engine,
// and the log lines and activities that engine reports. Store signals are forwarded only while an
// engine is set.
struct Computer {
    Computer(core::Scheduler& scheduler, const core::Clock& clock)
        : store(core::StoreLayout(root.path()), std::chrono::milliseconds(50), scheduler, clock)
    {
        EXPECT_TRUE(store.load());
        store.saved.connect([this](const auto& ids) {
            if (engine) {
                engine->localSaved(ids);
            }
        });
        store.removed.connect([this](const auto& ids) {
            if (engine) {
                engine->localRemoved(ids);
            }
        });
    }
    // Passed to the engine as its state directory; the per-database folder it returns from
    // directory() is what the first test checks.
    fs::path stateDirectory() const { return root.path() / "sync"; }

    TempDir root;
    core::SnippetStore store;
    std::shared_ptr<CloudLibrarySync> engine;
    std::vector<std::string> lines;
    std::vector<Activity> activities;
    std::shared_ptr<CountingTransport> counting;
};

class CloudSyncTest : public ::testing::Test {
protected:
    CloudSyncTest()
        : main(std::make_shared<sync::MainThread>(loop))
    {
    }
    // Every engine still running is stopped before the main thread closes.
    ~CloudSyncTest() override
    {
        for (auto& c : computers) {
            if (c->engine) {
                stop(*c);
            }
        }
        main->close();
    }

    // Every test needs the shared loopback server; without it the test fails here.
    void SetUp() override { ASSERT_TRUE(PouchServer::shared().ready()); }

    // Held by unique_ptr, so references returned earlier stay valid as the vector grows.
    Computer& computer()
    {
        computers.push_back(std::make_unique<Computer>(loop, clock));
        return *computers.back();
    }

    // Gives the computer a fresh CountingTransport and replaces any earlier one, so a hook must be
    // set on the transport of the account actually passed to start.
    CouchAccount account(Computer& c, std::string base = PouchServer::shared().url())
    {
        CouchAccount account;
        account.base = std::move(base);
        c.counting = std::make_shared<CountingTransport>();
        account.makeTransport = [counting = c.counting](const CouchAccount&) { return counting; };
        return account;
    }

    // Uses the given account, or makes a fresh one. With `automatic` the engine syncs on its own;
    // without it, only syncNow or sendChanges move changes.
    void start(Computer& c, std::optional<CouchAccount> given = std::nullopt, bool automatic = false)
    {
        c.engine = CloudLibrarySync::make(c.store, c.stateDirectory(), c.stateDirectory() / "conflicts", database,
                                          given ? *given : account(c), automatic, {main, &clock, &samples, &workers});
        c.engine->log = [&c](const std::string& line) { c.lines.push_back(line); };
        c.engine->onActivity = [&c](const Activity& a) { c.activities.push_back(a); };
        std::optional<sync::SyncResult> result;
        c.engine->start([&](sync::SyncResult r) { result = r; });
        ASSERT_TRUE(loop.runUntil([&] { return result.has_value(); }));
        ASSERT_TRUE(result->ok()) << result->error().message();
    }

    void stop(Computer& c)
    {
        bool stopped = false;
        c.engine->stop([&] { stopped = true; });
        EXPECT_TRUE(loop.runUntil([&] { return stopped; }));
        c.engine.reset();
    }

    void syncNow(Computer& c)
    {
        bool done = false;
        c.engine->syncNow([&] { done = true; });
        ASSERT_TRUE(loop.runUntil([&] { return done; }));
    }

    // Runs the loop for the given wall-clock time, long enough for the store's 50 ms save delay
    // and the engine's reaction to pass.
    void pause(int ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        loop.runUntil([&] { return std::chrono::steady_clock::now() >= until; });
    }

    // A direct client with its own transport, so checking or changing the server is not counted in
    // any computer's saves.
    CouchServer server() { return CouchServer(PouchServer::shared().url(), std::make_shared<NetTransport>("", "")); }

    bool hasLine(const Computer& c, const std::string& line)
    {
        return std::find(c.lines.begin(), c.lines.end(), line) != c.lines.end();
    }

    // The first snippet's text of a group as the server holds it.
    static std::string serverText(CouchServer on, const std::string& db, const core::Uuid& id)
    {
        // Returns "no document" or "not readable" instead of failing, so loop predicates can
        // simply compare strings.
        const auto doc = on.get(db, id.toString());
        if (!doc.ok()) {
            return "no document";
        }
        const auto group = GroupRecord::decode(*doc);
        return group ? (*group).snippets.at(0).content : std::string("not readable");
    }

    // Asserts the group still exists, then saves at once with a flush instead of waiting for the
    // save delay.
    void edit(Computer& c, const core::Uuid& groupID, std::string content)
    {
        const auto group = c.store.group(groupID);
        ASSERT_TRUE(group) << "the group to edit is gone";
        auto s = group->snippets.at(0);
        s.content = std::move(content);
        s.modifiedAt = clock.now();
        c.store.update(s, clock.now());
        ASSERT_TRUE(c.store.flush());
    }

    // First, so it goes last: after the computers' engines.
    sync::SyncWorkers workers;
    LoopScheduler loop;
    core::SystemClock clock;
    core::SampleLibrary samples;
    std::shared_ptr<sync::MainThread> main;
    std::vector<std::unique_ptr<Computer>> computers;
    // Each test instance gets its own database, so tests never see each other's documents.
    std::string database = uniqueDatabase();
};

TEST_F(CloudSyncTest, FirstStartsSendAndReceiveThenStateIsRestored)
{
    auto& a = computer();
    const auto work = group("Work", {snippet("sig", "Kind regards")});
    a.store.add(work);
    {
        // The state lives in the library: the user's alone, whatever the umask.
        const Umask umask(022);
        start(a);
    }
    EXPECT_TRUE(hasLine(a, "couchdb start, state new"));
    // "typlark-" is 8 characters, so a database "typlark-test-123-1" gives the folder
    // "couchdb-test-123-1".
    EXPECT_EQ(a.engine->directory().filename(), "couchdb-" + database.substr(8));
    EXPECT_TRUE(fs::exists(a.engine->directory() / "engine.json"));
    EXPECT_TRUE(fs::exists(a.engine->systemFieldsFile(work.id.toString())));
    for (const auto& made : {a.engine->directory(), a.engine->directory() / "records",
                             a.engine->directory() / "engine.json", a.engine->systemFieldsFile(work.id.toString())}) {
        // Neither the group nor others may have any permission on any of these paths.
        EXPECT_EQ(fs::status(made).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none)
            << made;
    }
    ASSERT_FALSE(a.activities.empty());
    EXPECT_EQ(a.activities.back().kind, Activity::Kind::synced);
    const auto doc = server().get(database, work.id.toString());
    ASSERT_TRUE(doc.ok());
    EXPECT_EQ(doc->body["type"], "SnippetGroup");

    auto& b = computer();
    start(b);
    ASSERT_TRUE(b.store.group(work.id));
    EXPECT_EQ(b.store.group(work.id)->snippets.at(0).content, "Kind regards");
    // B's start fetched the library exactly once.
    EXPECT_EQ(std::count_if(b.lines.begin(), b.lines.end(),
                            [](const std::string& l) { return l.rfind("couchdb fetched ", 0) == 0; }),
              1);

    stop(a);
    // Restarting A reads back its saved state instead of beginning anew.
    start(a);
    EXPECT_TRUE(hasLine(a, "couchdb start, state restored"));
}

// A save made while the first round's own save is on its way is not lost
// among the changes that round sent: it goes out in the next round.
TEST_F(CloudSyncTest, ASaveDuringTheFirstRoundIsSentInTheNext)
{
    auto& a = computer();
    const auto work = group("Work", {snippet("sig", "Kind regards")});
    a.store.add(work);
    // The hook must be set on this account's transport, since start would otherwise make a new
    // one.
    auto given = account(a);
    std::atomic<bool> edited = false;
    // Runs on the worker while the first save waits. The edit is posted to the main thread, which
    // start keeps running, and the worker spins up to 30 s until the edit is done, so the edit
    // lands while that save is in flight.
    a.counting->beforeFirstSave = [&] {
        // On the main thread, while this request waits.
        main->post([&] {
            auto s = a.store.group(work.id)->snippets.at(0);
            s.content = "Best wishes";
            s.modifiedAt = clock.now();
            a.store.update(s, clock.now());
            EXPECT_TRUE(a.store.flush());
            edited = true;
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!edited && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    start(a, given);
    ASSERT_TRUE(edited);
    const auto content = [&] {
        const auto doc = server().get(database, work.id.toString());
        if (!doc.ok()) {
            return std::string("no document");
        }
        const auto group = GroupRecord::decode(*doc);
        return group ? (*group).snippets.at(0).content : std::string("not readable");
    };
    // The first round sent the text it had; the edit made meanwhile must still be pending
    // afterwards.
    EXPECT_EQ(content(), "Kind regards") << "the first round sent what it had";
    const auto& pending = a.engine->engine()->pending();
    EXPECT_NE(std::find(pending.begin(), pending.end(),
                        sync::couch::PendingChange{sync::couch::PendingChange::Kind::save, work.id.toString()}),
              pending.end());

    // The second round sends the edit, and a new computer then receives it.
    syncNow(a);
    EXPECT_EQ(content(), "Best wishes");
    auto& b = computer();
    start(b);
    ASSERT_TRUE(b.store.group(work.id));
    EXPECT_EQ(b.store.group(work.id)->snippets.at(0).content, "Best wishes");
}

TEST_F(CloudSyncTest, ABatchHoldsAtMostAHundredChanges)
{
    auto& a = computer();
    // 150 new groups, each with a distinct name and abbreviation.
    for (int i = 0; i < 150; ++i) {
        std::string name = "G";
        name += std::to_string(i);
        std::string abbreviation = "t";
        abbreviation += std::to_string(i);
        a.store.add(group(name, {snippet(abbreviation)}));
    }
    start(a);
    // Split into one save of 100 and one of 50.
    EXPECT_EQ(a.counting->savedPerRequest, (std::vector<std::size_t>{100, 50}));
    auto& b = computer();
    start(b);
    EXPECT_EQ(b.store.groups().size(), a.store.groups().size());
}

TEST_F(CloudSyncTest, AStaleRevisionIsAbsorbedAndBothEndAlike)
{
    auto& a = computer();
    // Two snippets, so each computer edits a different one and the merge can keep both.
    const auto shared = group("Shared", {snippet("one", "1"), snippet("two", "2")});
    a.store.add(shared);
    start(a);
    auto& b = computer();
    start(b);

    auto first = a.store.group(shared.id)->snippets.at(0);
    first.content = "changed on A";
    a.store.update(first, clock.now());
    // Lets the store save and the engine queue the change before syncing.
    pause(300);
    syncNow(a);

    auto second = b.store.group(shared.id)->snippets.at(1);
    second.content = "changed on B";
    b.store.update(second, clock.now());
    pause(300);
    // Sent before fetching: B's revision is stale, the server answers 409
    // with its document, which B merges and queues again.
    bool sent = false;
    // B sends without fetching, so its revision is stale: the row is logged with code 14, and B
    // merges A's change, visible below, before anything else syncs.
    b.engine->engine()->sendChanges([&](std::optional<CloudError>) { sent = true; });
    ASSERT_TRUE(loop.runUntil([&] { return sent; }));
    EXPECT_TRUE(hasLine(b, "couchdb save failed for " + shared.id.toString() + ": 14"));
    EXPECT_EQ(b.store.group(shared.id)->snippets.at(0).content, "changed on A");
    // B sends the merge, then A fetches it, leaving both with both edits.
    syncNow(b);
    syncNow(a);

    for (auto* c : {&a, &b}) {
        const auto g = c->store.group(shared.id);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->snippets.at(0).content, "changed on A");
        EXPECT_EQ(g->snippets.at(1).content, "changed on B");
    }
}

TEST_F(CloudSyncTest, ADeletedDatabaseIsMadeAgainAndFilled)
{
    auto& a = computer();
    const auto one = group("One", {snippet("a")});
    const auto two = group("Two", {snippet("b")});
    a.store.add(one);
    a.store.add(two);
    start(a);
    // The whole database is deleted from outside the engine.
    ASSERT_TRUE(server().deleteDatabase(database).ok());
    // The second round sends the queued library, after which both documents exist again.
    syncNow(a); // finds it gone, makes it again and queues the library
    syncNow(a);
    EXPECT_TRUE(std::any_of(a.lines.begin(), a.lines.end(),
                            [](const std::string& l) { return l.rfind("couchdb zone deleted", 0) == 0; }));
    EXPECT_TRUE(server().get(database, one.id.toString()).ok());
    EXPECT_TRUE(server().get(database, two.id.toString()).ok());
}

// With automatic sync, nobody pressing Sync Now: the deletion is seen by
// the long poll, the database made again and the whole library sent.
TEST_F(CloudSyncTest, ADatabaseDeletedWhileRunningComesBackWhole)
{
    auto& a = computer();
    const auto one = group("One", {snippet("a", "first")});
    const auto two = group("Two", {snippet("b", "second")});
    a.store.add(one);
    a.store.add(two);
    // Automatic sync: no syncNow is called, and the loop runs until the long poll and the engine
    // have put both documents back.
    start(a, std::nullopt, true);
    ASSERT_EQ(serverText(server(), database, one.id), "first");
    ASSERT_TRUE(server().deleteDatabase(database).ok());
    EXPECT_TRUE(loop.runUntil([&] {
        return serverText(server(), database, one.id) == "first" && serverText(server(), database, two.id) == "second";
    })) << ::testing::PrintToString(a.lines);
    EXPECT_TRUE(std::any_of(a.lines.begin(), a.lines.end(),
                            [](const std::string& l) { return l.rfind("couchdb zone deleted", 0) == 0; }));
    // And it goes on syncing.
    edit(a, one.id, "after");
    EXPECT_TRUE(loop.runUntil([&] { return serverText(server(), database, one.id) == "after"; }));
}

// The computer starts while its server is down: it says it is offline, and
// an edit made meanwhile reaches the server once it is up.
TEST_F(CloudSyncTest, AServerStartedAfterTheComputerGetsTheEdit)
{
    auto& a = computer();
    const auto work = group("Work", {snippet("sig", "Kind regards")});
    a.store.add(work);
    // Nothing listens on this port yet, so the automatic start finds the server out of reach.
    const int port = PouchServer::freePort();
    const std::string url = "http://127.0.0.1:" + std::to_string(port);
    start(a, account(a, url), true);
    ASSERT_FALSE(a.activities.empty());
    EXPECT_EQ(a.activities.back().message, "Offline. Changes are kept and sync when this computer is back online.");
    // Made while offline and left pending.
    edit(a, work.id, "Best wishes");
    pause(500);

    // A server started on the same port; the engine reaches it without any call from the test.
    PouchServer later(port);
    ASSERT_TRUE(later.ready());
    CouchServer there(url, std::make_shared<NetTransport>("", ""));
    EXPECT_TRUE(loop.runUntil([&] { return serverText(there, database, work.id) == "Best wishes"; }))
        << ::testing::PrintToString(a.lines);
    // The answer to the send is read after the server holds the edit.
    EXPECT_TRUE(
        loop.runUntil([&] { return !a.activities.empty() && a.activities.back().kind == Activity::Kind::synced; }));
    stop(a);
}

TEST_F(CloudSyncTest, AnotherAccountForgetsTheState)
{
    auto& a = computer();
    a.store.add(group("One", {snippet("a")}));
    start(a);
    EXPECT_FALSE(a.engine->reconciler().shadows().ids().empty());
    stop(a);
    const std::string other = "http://localhost:"
        + PouchServer::shared().url().substr(PouchServer::shared().url().rfind(':') + 1);
    start(a, account(a, other));
    EXPECT_TRUE(hasLine(a, "couchdb account switched"));
    EXPECT_TRUE(hasLine(a, "couchdb start, state new"));
}

TEST_F(CloudSyncTest, ALargeGroupTravelsAsAnAttachment)
{
    auto& a = computer();
    // A fixed seed gives the same 900,000 random letters on every run.
    std::mt19937 rng(9);
    std::string content(900'000, 'a');
    for (char& ch : content) {
        ch = static_cast<char>('A' + rng() % 26);
    }
    const auto big = group("Big", {snippet("big", content)});
    a.store.add(big);
    start(a);
    const auto doc = server().get(database, big.id.toString());
    ASSERT_TRUE(doc.ok());
    // Too large to travel inline, so the group goes as an attachment larger than
    // GroupRecord::inlineLimit and the body has no `payload`.
    EXPECT_FALSE(doc->body.contains("payload"));
    ASSERT_TRUE(doc->attachment.has_value());
    EXPECT_GT(doc->attachment->size(), GroupRecord::inlineLimit);

    auto& b = computer();
    start(b);
    ASSERT_TRUE(b.store.group(big.id));
    EXPECT_EQ(b.store.group(big.id)->snippets.at(0).content, content);
}

TEST_F(CloudSyncTest, RemovalsTravelAndADocumentDeletedOnTheServerLeavesBothLibraries)
{
    auto& a = computer();
    const auto keep = group("Keep", {snippet("k")});
    const auto drop = group("Drop", {snippet("d")});
    a.store.add(keep);
    a.store.add(drop);
    start(a);
    auto& b = computer();
    start(b);
    ASSERT_TRUE(b.store.group(drop.id));

    // A removes Drop, pauses so the store saves it, sends; B fetches and loses it.
    a.store.removeGroup(drop.id);
    pause(300);
    syncNow(a);
    syncNow(b);
    EXPECT_FALSE(b.store.group(drop.id));

    // Deleted on the server by someone else.
    const auto current = server().get(database, keep.id.toString());
    ASSERT_TRUE(current.ok());
    // A deletion stub carrying the current revision, so the server accepts it.
    CouchDocument stub;
    stub.id = keep.id.toString();
    stub.rev = current->rev;
    stub.deleted = true;
    ASSERT_TRUE(server().save(database, {stub}).ok());
    // Both computers fetch the server's deletion and drop Keep.
    syncNow(a);
    syncNow(b);
    EXPECT_FALSE(a.store.group(keep.id));
    EXPECT_FALSE(b.store.group(keep.id));
}

} // namespace
