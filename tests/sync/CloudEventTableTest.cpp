// SPDX-License-Identifier: GPL-3.0-or-later
// What the CouchDB library engine does with each answer the server gives a
// save or a deletion: tried again, repaired, merged or reported. The server
// is a fake transport; the library, its reconciler and the engine are real.
#include <atomic>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "FakeHttpTransport.h"
#include "LoopScheduler.h"
#include "SyncFixture.h"
#include "core/Clock.h"
#include "core/ManualScheduler.h"
#include "core/SampleLibrary.h"
#include "sync/couch/CloudLibrarySync.h"
#include "sync/couch/GroupRecord.h"

using namespace typlark;
using namespace typlark::test;
using namespace typlark::sync::couch;
namespace fs = std::filesystem;
using Json = nlohmann::json;
using Activity = sync::SyncActivity;
using sync::test::answer;
using sync::test::FakeHttpTransport;

namespace {

// Server::handle matches only the path parts of request URLs, so this host just has to form URLs
// the engine can send.
const std::string kBase = "http://127.0.0.1:5984";
// The database name both tests hand to CloudLibrarySync::make.
const std::string kDatabase = "typlark-library";

// A CouchDB server that accepts everything until told otherwise: the next
// `_bulk_docs` answer can be queued, or its rows made to fail per document.
class Server {
public:
    // Dispatches by URL substring first and HTTP method second, so a PUT or GET on `_session`,
    // `_changes` or `_bulk_docs` is caught by its path before the method branches. The lock covers
    // the whole call, so a test that changes the queued answers under the same mutex never
    // overlaps a request in progress.
    CloudResult<HttpResponse> handle(const HttpRequest& request)
    {
        std::lock_guard lock(mutex);
        const std::string& url = request.url;
        if (url.find("/_session") != std::string::npos) {
            // An admin session with no name, so the engine gets past signing in with any account.
            return answer(200, R"({"ok":true,"userCtx":{"name":null,"roles":["_admin"]}})");
        }
        if (url.find("/_changes") != std::string::npos) {
            // Always empty with `last_seq` "1": nothing arrives from the server, so these tests
            // see only what the engine sends and how it reacts to the answers.
            return answer(200, R"({"results":[],"last_seq":"1"})");
        }
        if (url.find("/_bulk_docs") != std::string::npos) {
            // Every save body is kept before answering, so a test can read what went out even when
            // the answer was a failure.
            bulkBodies.push_back(request.body);
            // A queued answer, whether a network error or a whole status, wins over per-row
            // results and is used once: queueing status(503) fails only the next save request.
            if (!bulkAnswers.empty()) {
                auto next = std::move(bulkAnswers.front());
                bulkAnswers.pop_front();
                return next;
            }
            // Every document saved, or failed as `rowErrors` says.
            Json rows = Json::array();
            // Expects a JSON body with a `docs` array whose entries carry `_id`; a body that is
            // not JSON makes parse throw.
            const Json sent = Json::parse(request.body);
            for (const auto& doc : sent["docs"]) {
                const std::string id = doc["_id"];
                Json row = Json::object();
                row["id"] = id;
                // Unlike bulkAnswers, a row error stays until a test clears it, so it fails the
                // same document in every later save.
                if (const auto error = rowErrors.find(id); error != rowErrors.end()) {
                    row["error"] = error->second;
                    row["reason"] = "test";
                } else {
                    row["ok"] = true;
                    // The counter is shared by all documents, so each successful row gets a
                    // distinct revision: the first "1-x", the next "2-x".
                    row["rev"] = std::to_string(++revision) + "-x";
                }
                rows.push_back(std::move(row));
            }
            return answer(201, rows.dump());
        }
        if (request.method == "PUT") {
            // Any PUT not caught by a path above succeeds, including one that makes the database.
            return answer(201, R"({"ok":true})");
        }
        if (request.method == "GET") {
            // A document: what the server holds for it now (a conflict).
            for (const auto& [id, doc] : documents) {
                if (url.find("/" + id) != std::string::npos) {
                    return answer(200, doc.dump());
                }
            }
            return answer(404, R"({"error":"not_found","reason":"missing"})");
        }
        // Any other request gets 200 with an empty object.
        return answer(200, "{}");
    }

    // Guards every field below; tests take it before changing them, since handle reads them under
    // the same lock.
    std::mutex mutex;
    // Whole answers for the next save requests, used first in, first out.
    std::deque<CloudResult<HttpResponse>> bulkAnswers;
    // Document id to the CouchDB error name its row gets.
    std::map<std::string, std::string> rowErrors;
    // Document id to the JSON a GET of that document returns.
    std::map<std::string, Json> documents;
    std::vector<std::string> bulkBodies;
    int revision = 0;
};

// One engine over a library of exactly Work and Home, talking only to `server`; after SetUp both
// groups are saved there with known revisions and the log is empty.
class CloudEventTable : public ::testing::Test {
protected:
    CloudEventTable()
        : main(std::make_shared<sync::MainThread>(loop))
    {
    }
    // The engine is stopped, and the loop run until it confirms, before the main thread is closed.
    ~CloudEventTable() override
    {
        if (engine) {
            bool stopped = false;
            engine->stop([&] { stopped = true; });
            loop.runUntil([&] { return stopped; });
        }
        main->close();
    }

    void SetUp() override
    {
        // Store signals reach the engine only once it exists, so the two adds below are not
        // reported as local changes; the first start sends them instead, as the asserts on the
        // fields files show.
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
        ASSERT_TRUE(store.load());
        // The loaded store may hold groups already; removing them leaves the library as exactly
        // Work and Home.
        for (const auto& g : store.groups()) {
            store.removeGroup(g.id);
        }
        store.add(work);
        store.add(home);

        CouchAccount account;
        account.base = kBase;
        // Every transport the engine asks for is the same fake, so all its requests end in
        // server.handle.
        account.makeTransport = [this](const CouchAccount&) { return transport; };
        // The `false` sits where CloudSyncTest::start passes `automatic`, so nothing syncs here
        // unless a test calls send or syncNow.
        engine = CloudLibrarySync::make(store, root.path() / "sync", root.path() / "sync" / "conflicts", kDatabase,
                                        account, false, {main, &clock, &samples, &workers});
        engine->log = [this](const std::string& line) { lines.push_back(line); };
        engine->onActivity = [this](const Activity& a) { activities.push_back(a); };
        engine->onLibraryChanged = [this] { ++libraryChanges; };
        std::optional<sync::SyncResult> result;
        engine->start([&](sync::SyncResult r) { result = r; });
        // runUntil returns false if the start result never arrives, which fails the fixture
        // instead of hanging.
        ASSERT_TRUE(loop.runUntil([&] { return result.has_value(); }));
        ASSERT_TRUE(result->ok());
        // Both groups are on the server now, with their revisions known.
        ASSERT_TRUE(fs::exists(fieldsOf(work))) << ::testing::PrintToString(lines);
        ASSERT_TRUE(fs::exists(fieldsOf(home)));
        // Cleared so each test sees only the lines and activities of its own rounds.
        lines.clear();
        activities.clear();
    }

    // The file in which the engine keeps a group's server fields, including `_rev`.
    fs::path fieldsOf(const core::SnippetGroup& g) const { return engine->systemFieldsFile(g.id.toString()); }

    // Changes a snippet of the group here, so the group waits to be sent.
    void editHere(const core::SnippetGroup& g, const std::string& content)
    {
        // Assumes the group has at least one snippet; `at(0)` throws otherwise. The flush makes
        // the store emit `saved`, and the loop runs until the engine has queued the save.
        auto s = store.group(g.id)->snippets.at(0);
        s.content = content;
        s.modifiedAt = clock.now();
        store.update(s, clock.now());
        ASSERT_TRUE(store.flush());
        ASSERT_TRUE(loop.runUntil([&] { return pendingSave(g); }));
    }

    bool pendingSave(const core::SnippetGroup& g) const
    {
        // Matches kind and id exactly, so a pending removal of the same group does not count.
        const auto& pending = engine->engine()->pending();
        return std::find(pending.begin(), pending.end(), PendingChange{PendingChange::Kind::save, g.id.toString()})
            != pending.end();
    }
    bool pendingRemove(const core::SnippetGroup& g) const
    {
        const auto& pending = engine->engine()->pending();
        return std::find(pending.begin(), pending.end(), PendingChange{PendingChange::Kind::remove, g.id.toString()})
            != pending.end();
    }

    void send()
    {
        bool done = false;
        // One send round with no fetch before it. The error argument is ignored; tests judge the
        // round by log lines, pending changes and activities.
        engine->engine()->sendChanges([&](std::optional<CloudError>) { done = true; });
        ASSERT_TRUE(loop.runUntil([&] { return done; }));
    }

    // Whole-line equality, not a prefix match.
    bool hasLine(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }

    // The server's document of this group as another computer left it.
    Json serverDocument(const core::SnippetGroup& g, const std::string& content)
    {
        // Both the snippet's and the group's times are set an hour ahead, so a merge treats the
        // server's edit as the newer one. The fixed `_rev` "7-theirs" is what the conflict test
        // later finds in the fields file.
        auto theirs = *store.group(g.id);
        theirs.snippets.at(0).content = content;
        theirs.snippets.at(0).modifiedAt = clock.now() + std::chrono::hours(1);
        theirs.modifiedAt = clock.now() + std::chrono::hours(1);
        CouchDocument doc;
        doc.id = g.id.toString();
        GroupRecord::encode(theirs, doc);
        Json json = doc.body;
        json["_id"] = doc.id;
        json["_rev"] = "7-theirs";
        return json;
    }

    // Construction follows this order: root before store (its path), loop before main and store,
    // server before transport, whose callback calls it.
    TempDir root;
    sync::SyncWorkers workers;
    LoopScheduler loop;
    core::SystemClock clock;
    core::SampleLibrary samples;
    std::shared_ptr<sync::MainThread> main;
    // The store saves 10 ms after a change, on the test loop.
    core::SnippetStore store{core::StoreLayout(root.path() / "library"), std::chrono::milliseconds(10), loop, clock};
    core::SnippetGroup work = group("Work", {snippet("sig", "Kind regards")});
    core::SnippetGroup home = group("Home", {snippet("addr", "1 Main St")});
    Server server;
    std::shared_ptr<FakeHttpTransport> transport = std::make_shared<FakeHttpTransport>(
        [this](const HttpRequest& r) { return server.handle(r); });
    std::shared_ptr<CloudLibrarySync> engine;
    std::vector<std::string> lines;
    std::vector<Activity> activities;
    int libraryChanges = 0;
};

// A whole-request answer with the given status and a CouchDB-style error body.
HttpResponse status(long code)
{
    return answer(code, R"({"error":"test","reason":"test"})");
}

// A failed save, by the code its answer maps to: sent again later or not,
// its revision forgotten or kept, the database made again, and the sentence
// the status shows (none: the round counts as synced).
TEST_F(CloudEventTable, AFailedSaveIsRetriedRepairedOrReportedByItsCode)
{
    // If `whole` is set it answers the entire save; otherwise Work's row fails with `rowError`.
    // `code` follows "save failed for <id>: " in the log. `requeued` means a save is still
    // pending, `fieldsKept` that the fields file exists, `zoneSaved` the engine's saveZone flag,
    // and an empty `failure` means the round ends as synced.
    struct Case {
        const char* what;
        std::optional<CloudResult<HttpResponse>> whole; // the whole request's answer
        std::string rowError; // else this document's row in the answer
        int code;
        bool requeued;
        bool fieldsKept;
        bool zoneSaved;
        std::string failure = {};
    };
    const std::string refused = "CouchDB refused a change (403). It is safe on this computer; Sync Now tries again.";
    // From the table: only "404 of the document" forgets the fields, only "404 of the database"
    // sets saveZone, and only 403 and 500 leave nothing pending.
    const std::vector<Case> cases = {
        {"cannot connect", CloudError::network(CURLE_COULDNT_CONNECT, "Connection refused"), "", 3, true, true, false},
        {"connection reset", CloudError::network(CURLE_RECV_ERROR, "Connection reset by peer"), "", 4, true, true,
         false},
        {"503", status(503), "", 6, true, true, false},
        {"429", status(429), "", 7, true, true, false},
        {"401", status(401), "", 9, true, true, false},
        {"404 of the document", std::nullopt, "not_found", 11, true, false, false},
        {"507", status(507), "", 25, true, true, false,
         "Your CouchDB storage is full, so recent changes have not synced. They are safe on this computer."},
        {"404 of the database", status(404), "", 26, true, true, true},
        {"403 of the document", std::nullopt, "forbidden", 403, false, true, false, refused},
        {"500", status(500), "", 500, false, true, false,
         "CouchDB refused a change (500). It is safe on this computer; Sync Now tries again."},
    };
    // Numbers each case's edit, so every pass writes text different from the pass before.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // Row errors from the previous case are cleared so they cannot fail this one; a whole
            // answer is queued for the very next save request.
            std::lock_guard lock(server.mutex);
            server.rowErrors.clear();
            if (c.whole) {
                server.bulkAnswers.push_back(*c.whole);
            } else {
                server.rowErrors[work.id.toString()] = c.rowError;
            }
        }
        lines.clear();
        activities.clear();
        // For example "503": the queued status fails the round, the log reads code 6, the save
        // stays pending, the fields stay and the activity is synced.
        editHere(work, "edit " + std::to_string(++n));
        send();
        EXPECT_TRUE(hasLine("couchdb save failed for " + work.id.toString() + ": " + std::to_string(c.code)))
            << ::testing::PrintToString(lines);
        EXPECT_EQ(pendingSave(work), c.requeued);
        EXPECT_EQ(fs::exists(fieldsOf(work)), c.fieldsKept);
        EXPECT_EQ(engine->engine()->state().saveZone, c.zoneSaved);
        // Only the last activity counts, since a round may report more than one.
        ASSERT_FALSE(activities.empty());
        if (c.failure.empty()) {
            EXPECT_EQ(activities.back().kind, Activity::Kind::synced);
        } else {
            EXPECT_EQ(activities.back().kind, Activity::Kind::failed);
            EXPECT_EQ(activities.back().message, c.failure);
        }

        // Sync Now gets it through (making the database first where it
        // was missing) and leaves nothing waiting.
        {
            // Cleared again so the recovering round's rows all succeed.
            std::lock_guard lock(server.mutex);
            server.rowErrors.clear();
        }
        bool done = false;
        // Whatever the case, syncNow must end with nothing pending, fields present and saveZone
        // off. In the "404 of the document" case that means the resend stored a revision again.
        engine->syncNow([&] { done = true; });
        ASSERT_TRUE(loop.runUntil([&] { return done; }));
        EXPECT_FALSE(pendingSave(work));
        EXPECT_TRUE(fs::exists(fieldsOf(work)));
        EXPECT_FALSE(engine->engine()->state().saveZone);
    }
}

// A stale revision (409): the server's group is merged in, the library
// told, and the merge sent again only when this side still has something
// the server lacks; without a readable server document it only logs.
TEST_F(CloudEventTable, AConflictMergesTheServersGroup)
{
    // The edit is made before the row error is set, so the conflict hits this save.
    editHere(work, "changed here");
    {
        std::lock_guard lock(server.mutex);
        server.rowErrors[work.id.toString()] = "conflict";
        // GET of Work now returns a copy an hour newer with other text and `_rev` "7-theirs".
        server.documents[work.id.toString()] = serverDocument(work, "changed there");
    }
    // The conflicting row is logged with code 14; the engine then fetches the server's document
    // from `documents` and merges it.
    send();
    EXPECT_TRUE(hasLine("couchdb save failed for " + work.id.toString() + ": 14"));
    // The server's copy wins because serverDocument dated it an hour after the local edit.
    EXPECT_EQ(store.group(work.id)->snippets.at(0).content, "changed there") << "the newer edit wins";
    EXPECT_GE(libraryChanges, 1);
    EXPECT_FALSE(pendingSave(work)) << "nothing of this side's left to send";
    std::ifstream fields(fieldsOf(work));
    // The stored fields now carry the server's revision, so the next save of Work builds on it.
    EXPECT_EQ(Json::parse(fields, nullptr, false).value("_rev", ""), "7-theirs");

    // No document to merge: logged, nothing more.
    editHere(home, "changed here");
    {
        std::lock_guard lock(server.mutex);
        // Work's conflict is cleared first, so only Home's row fails in this round.
        server.rowErrors.clear();
        server.rowErrors[home.id.toString()] = "conflict";
    }
    // Taken before the round, to show the library was not told of any change.
    const auto changesBefore = libraryChanges;
    send();
    EXPECT_TRUE(hasLine("couchdb save failed for " + home.id.toString() + ": 14"));
    // No document to merge: the save is not queued again, and the local text below stays.
    EXPECT_FALSE(pendingSave(home));
    EXPECT_EQ(libraryChanges, changesBefore);
    EXPECT_EQ(store.group(home.id)->snippets.at(0).content, "changed here");
}

// Two failures in one answer: the last sentence is the one shown, and only
// what may pass is sent again.
TEST_F(CloudEventTable, TheLastFailureOfAnAnswerIsTheOneShown)
{
    // Both edits are pending, so one save request carries both groups.
    editHere(work, "one");
    editHere(home, "two");
    {
        std::lock_guard lock(server.mutex);
        // From the first test's table: not_found is retried and shows no sentence, forbidden is
        // not retried and shows the 403 sentence. That sentence is therefore the one expected
        // last.
        server.rowErrors[work.id.toString()] = "not_found";
        server.rowErrors[home.id.toString()] = "forbidden";
    }
    send();
    EXPECT_TRUE(pendingSave(work));
    EXPECT_FALSE(pendingSave(home));
    ASSERT_FALSE(activities.empty());
    EXPECT_EQ(activities.back().kind, Activity::Kind::failed);
    EXPECT_EQ(activities.back().message,
              "CouchDB refused a change (403). It is safe on this computer; Sync Now tries again.");
}

// A deletion that failed on the way logs its code and keeps its tombstone,
// so the next round sends it again; one the server has no document for any
// more is done, without a word.
TEST_F(CloudEventTable, AFailedDeletionKeepsItsTombstoneUnlessTheDocumentIsGone)
{
    // Read afresh from the reconciler's shadows on each call.
    const auto tombstoned = [&] {
        const auto ids = engine->reconciler().shadows().tombstoned();
        return std::find(ids.begin(), ids.end(), work.id) != ids.end();
    };
    // The removal reaches the engine through the store's removed signal once flushed; the loop
    // runs until the engine has queued it.
    store.removeGroup(work.id);
    ASSERT_TRUE(store.flush());
    ASSERT_TRUE(loop.runUntil([&] { return pendingRemove(work); }));
    {
        std::lock_guard lock(server.mutex);
        // The next save request, which carries the deletion, fails as a network reset.
        server.bulkAnswers.push_back(CloudError::network(CURLE_RECV_ERROR, "Connection reset by peer"));
    }
    send();
    // A failed deletion logs its code with no document id, unlike a failed save.
    EXPECT_TRUE(hasLine("couchdb delete failed: 4")) << ::testing::PrintToString(lines);
    EXPECT_TRUE(tombstoned());

    lines.clear();
    {
        std::lock_guard lock(server.mutex);
        // The deletion's row now fails as not_found, which the engine takes as already done.
        server.rowErrors[work.id.toString()] = "not_found";
    }
    bool done = false;
    engine->syncNow([&] { done = true; });
    ASSERT_TRUE(loop.runUntil([&] { return done; }));
    EXPECT_FALSE(tombstoned()) << "already gone there";
    EXPECT_FALSE(pendingRemove(work));
    // No line of this round may report a failed deletion.
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("couchdb delete failed"), std::string::npos) << line;
    }
}

// A server out of reach when the engine starts: asked again after a
// backoff that doubles, and at once when the network changes. What changed
// here meanwhile (an edit, a removal) is sent when it answers.
TEST(CloudServerWait, AServerOutOfReachIsAskedAgainLaterAndWhenTheNetworkChanges)
{
    using namespace std::chrono_literals;
    // A manual clock and scheduler let the backoff be moved forward by hand instead of waited out.
    TempDir root;
    sync::SyncWorkers workers;
    core::ManualClock clock;
    core::ManualScheduler scheduler(clock);
    core::SampleLibrary samples;
    auto main = std::make_shared<sync::MainThread>(scheduler);
    core::SnippetStore store{core::StoreLayout(root.path() / "library"), 10ms, scheduler, clock};
    ASSERT_TRUE(store.load());
    const auto work = group("Work", {snippet("sig", "Kind regards")});
    const auto home = group("Home", {snippet("addr", "1 Main St")});
    store.add(work);
    store.add(home);
    ASSERT_TRUE(store.flush());

    Server server;
    // Atomic because it is read inside the transport callback while the test body sets it.
    std::atomic<bool> down = false;
    // Counted only while down; each count is one attempt to reach the server.
    std::atomic<int> sessions = 0;
    // While down, every request fails before reaching `server`, so its recorded bodies stay empty
    // until the network returns.
    auto transport = std::make_shared<FakeHttpTransport>([&](const HttpRequest& r) -> CloudResult<HttpResponse> {
        if (down) {
            if (r.url.find("/_session") != std::string::npos) {
                ++sessions;
            }
            return CloudError::network(CURLE_COULDNT_CONNECT, "Connection refused");
        }
        return server.handle(r);
    });
    CouchAccount account;
    account.base = kBase;
    account.makeTransport = [&](const CouchAccount&) { return transport; };
    std::shared_ptr<CloudLibrarySync> engine;
    std::vector<std::string> lines;
    std::vector<Activity> activities;
    store.saved.connect([&](const auto& ids) {
        if (engine) {
            engine->localSaved(ids);
        }
    });
    store.removed.connect([&](const auto& ids) {
        if (engine) {
            engine->localRemoved(ids);
        }
    });
    // Each wait is bounded to 30 s.
    const auto settle = [&](const std::function<bool()>& done) { return runPendingUntil(scheduler, done, 30s); };
    // Builds and starts an engine as the fixture of the other test does, but on the manual
    // scheduler; an offline start still reports an ok result.
    const auto start = [&] {
        engine = CloudLibrarySync::make(store, root.path() / "sync", root.path() / "sync" / "conflicts", kDatabase,
                                        account, false, {main, &clock, &samples, &workers});
        engine->log = [&](const std::string& line) { lines.push_back(line); };
        engine->onActivity = [&](const Activity& a) { activities.push_back(a); };
        std::optional<sync::SyncResult> result;
        engine->start([&](sync::SyncResult r) { result = r; });
        EXPECT_TRUE(settle([&] { return result.has_value(); }));
        EXPECT_TRUE(result && result->ok());
    };
    // Resetting the engine also stops the store signals from being forwarded.
    const auto stop = [&] {
        bool stopped = false;
        engine->stop([&] { stopped = true; });
        EXPECT_TRUE(settle([&] { return stopped; }));
        engine.reset();
    };
    const auto hasLine = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };

    // Both groups reach the server once; then it goes away.
    start();
    stop();
    down = true;
    {
        std::lock_guard lock(server.mutex);
        // Cleared so the final check sees only what was sent after the server came back.
        server.bulkBodies.clear();
    }
    // The first attempt is the first session count; the log names a 2 s wait.
    start();
    ASSERT_FALSE(activities.empty());
    EXPECT_EQ(activities.back().message, "Offline. Changes are kept and sync when this computer is back online.");
    EXPECT_TRUE(hasLine("couchdb server not reached: network (Connection refused); asking again in 2 s"))
        << ::testing::PrintToString(lines);
    auto s = store.group(work.id)->snippets.at(0);
    s.content = "Best wishes";
    store.update(s, clock.now());
    store.removeGroup(home.id);
    // 20 ms passes the store's 10 ms save delay on the manual clock, so the edit and the removal
    // reach the engine while it is offline.
    scheduler.advance(20ms); // the store's save
    ASSERT_TRUE(store.flush());

    // At 2 s the second attempt goes out (sessions becomes 2) and fails; the next wait doubles to
    // 4 s.
    scheduler.advance(2s);
    EXPECT_TRUE(settle([&] { return sessions == 2; }));
    EXPECT_TRUE(settle([&] {
        return hasLine("couchdb server not reached: network (Connection refused); asking "
                       "again in 4 s");
    }));
    // 3 s is short of the 4 s wait, so no third attempt is made.
    scheduler.advance(3s);
    EXPECT_EQ(sessions, 2) << "the backoff doubled";

    // The network changes and the server is back: no waiting for the rest of
    // the backoff.
    down = false;
    // Asks at once, with about a second of the backoff still left.
    engine->networkChanged();
    EXPECT_TRUE(settle([&] { return !activities.empty() && activities.back().kind == Activity::Kind::synced; }))
        << ::testing::PrintToString(lines);
    EXPECT_TRUE(hasLine("couchdb network changed; asking the server again"));
    {
        std::lock_guard lock(server.mutex);
        ASSERT_FALSE(server.bulkBodies.empty());
        std::map<std::string, Json> sent;
        // Documents from all saves are merged by id, a later body replacing an earlier one.
        for (const auto& body : server.bulkBodies) {
            const Json parsed = Json::parse(body);
            for (const auto& doc : parsed["docs"]) {
                sent[doc["_id"].get<std::string>()] = doc;
            }
        }
        ASSERT_TRUE(sent.contains(work.id.toString()));
        ASSERT_TRUE(sent.contains(home.id.toString()));
        EXPECT_TRUE(sent[home.id.toString()].value("_deleted", false)) << "the removal made while offline";
        CouchDocument doc;
        doc.id = work.id.toString();
        doc.body = sent[work.id.toString()];
        // `_id` and `_rev` are removed to get back the body form GroupRecord::encode fills,
        // without the two keys serverDocument adds in the same way.
        doc.body.erase("_id");
        doc.body.erase("_rev");
        EXPECT_EQ(GroupRecord::decode(doc)->snippets.at(0).content, "Best wishes");
    }
    stop();
    // Closed only after the engine has stopped.
    main->close();
}

} // namespace
