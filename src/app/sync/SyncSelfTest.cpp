// SPDX-License-Identifier: GPL-3.0-or-later
// The store first: its signal type has a member Qt's keywords would hide.
#include "core/SnippetStore.h"

#include "app/sync/SyncSelfTest.h"

#include "app/AppController.h"

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>

#include "core/Clock.h"
#include "core/Document.h"
#include "core/SampleLibrary.h"
#include "core/Schema.h"
#include "core/Settings.h"
#include "platform/Keychain.h"
#include "sync/ConflictFile.h"
#include "sync/SyncWorkers.h"
#include "sync/couch/CloudLibrarySync.h"
#include "sync/couch/ServerAddress.h"

namespace typlark::app::SyncSelfTest {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using sync::couch::CloudLibrarySync;
using sync::couch::CouchAccount;
using sync::couch::CouchServer;
using WallClock = std::chrono::system_clock;

std::optional<std::string> requested()
{
    const char* value = std::getenv("TYPLARK_SYNC_SELFTEST");
    if (!value || !*value) {
        return std::nullopt;
    }
    return std::string(value);
}

namespace {

struct Step {
    std::string name;
    bool passed = false;
    std::string detail;
    double seconds = 0;
};

// A failure that ends the scenario early.
struct Abort {
    // Becomes the detail of the failed "ran to the end" step that go() records when it catches an
    // Abort.
    std::string description;
};

// Age beyond which deleteStale removes another run's database.
constexpr auto staleAfter = std::chrono::hours(1);
// Every self-test database name starts with this, which is how deleteStale tells them from the
// server's other databases.
constexpr const char* prefix = "typlark-selftest-";

// Runs the event loop until `start`'s completion has been called.
void await(const std::function<void(std::function<void()>)>& start)
{
    QEventLoop loop;
    bool done = false;
    // If start calls the completion before returning, done is already true and exec is skipped. A
    // quit() on a loop not yet running does not stop a later exec, so without this check the call
    // would wait forever. The completion captures loop and done by reference, so it must run
    // before await returns.
    start([&] {
        done = true;
        loop.quit();
    });
    if (!done) {
        loop.exec();
    }
}

void sleepFor(std::chrono::milliseconds length)
{
    // Waits in a nested loop rather than blocking the thread, so posted engine answers and timers
    // keep being handled during the pause.
    QEventLoop loop;
    QTimer::singleShot(length, &loop, &QEventLoop::quit);
    loop.exec();
}

std::string escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += "\\u00";
            static constexpr char hex[] = "0123456789abcdef";
            out.push_back(hex[(c >> 4) & 0xf]);
            out.push_back(hex[c & 0xf]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

void writeReport(const std::vector<Step>& steps, const std::vector<std::string>& log, const std::string& zone,
                 const std::string& path)
{
    // The report passes only when every step did; an empty list would count as passed, but go()
    // records at least one step before any call to finish.
    bool passed = true;
    Json stepList = Json::array();
    for (const auto& step : steps) {
        passed = passed && step.passed;
        stepList.push_back(
            Json{{"detail", step.detail}, {"name", step.name}, {"passed", step.passed}, {"seconds", step.seconds}});
    }
    Json report{{"log", log}, {"passed", passed}, {"steps", stepList}, {"zone", zone}};
    std::string text;
    try {
        // Indented by two spaces; with error_handler_t::replace, invalid UTF-8 in a detail or log
        // line becomes U+FFFD instead of throwing, and any other json exception leaves no report
        // written.
        text = report.dump(2, ' ', false, Json::error_handler_t::replace);
    } catch (const Json::exception&) {
        return;
    }
    // The report's encoder escapes "/"; nlohmann does not, and a "/" only
    // ever appears inside strings.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '/') {
            out += "\\/";
        } else {
            out.push_back(c);
        }
    }
    // Any earlier report at the same path is replaced; binary mode keeps the trailing "\n" from
    // being translated.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << out << "\n";
}

// The account of the run: the named server, else the configured one.
std::optional<CouchAccount> account(platform::Keychain& keychain, std::string& problem)
{
    // For the environment's server, user and password come only from its address; for the
    // configured one, the user comes from settings and the password from the keychain entry
    // "couchdb-password", empty when absent.
    CouchAccount account;
    std::string text;
    if (const char* named = std::getenv("TYPLARK_SYNC_SELFTEST_SERVER"); named && *named) {
        text = named;
    } else {
        const auto layout = core::StoreLayout::configured();
        auto document = core::Schema::read<core::Settings>(layout.settingsFile(), core::Schema::FileKind::settings);
        if (document && !document->payload.sync.couchServer.empty()) {
            text = document->payload.sync.couchServer;
            account.user = document->payload.sync.couchUser;
            account.password = keychain.read("couchdb-password").value_or("");
        }
    }
    // Reached when neither source names a server, including unreadable settings or an empty
    // configured server.
    if (text.empty()) {
        problem = "No CouchDB server named.";
        return std::nullopt;
    }
    auto address = sync::couch::ServerAddress::parse(text);
    if (!address) {
        problem = address.error();
        return std::nullopt;
    }
    // Credentials written into the address override both the settings user and the keychain
    // password; an address without a user part keeps them.
    account.base = address->base;
    if (!address->user.empty()) {
        account.user = address->user;
        account.password = address->password;
    }
    return account;
}

// Deletes the self-test databases whose recorded start is over an hour
// old; a database without the record may be a run just starting.
int deleteStale(CouchServer& server)
{
    // A failed listing deletes nothing and reports 0.
    auto names = server.allDatabases();
    if (!names) {
        return 0;
    }
    int deleted = 0;
    for (const auto& name : *names) {
        // rfind at position 0 only matches a name that starts with the prefix.
        if (name.rfind(prefix, 0) != 0) {
            continue;
        }
        auto record = server.getLocal(name, "selftest");
        // A startedAt that is not a string is treated like a missing record, and so is one that
        // does not parse below.
        if (!record || !record->is_object() || !record->contains("startedAt") || !(*record)["startedAt"].is_string()) {
            continue;
        }
        const auto started = core::parseIso8601((*record)["startedAt"].get<std::string>());
        // For example, a run started 90 minutes ago is deleted and one started 59 minutes ago is
        // kept; only successful deletions are counted.
        if (started && std::chrono::time_point_cast<std::chrono::microseconds>(WallClock::now()) - *started > staleAfter
            && server.deleteDatabase(name).ok()) {
            ++deleted;
        }
    }
    return deleted;
}

// Each call draws a fresh random id, so identical arguments still give distinct snippets; created
// and modified times are both now.
core::Snippet newSnippet(std::string label, std::string abbreviation, std::string content, core::Date now)
{
    core::Snippet snippet;
    snippet.id = core::Uuid::random();
    snippet.label = std::move(label);
    snippet.abbreviation = std::move(abbreviation);
    snippet.content = std::move(content);
    snippet.createdAt = now;
    snippet.modifiedAt = now;
    return snippet;
}

// Like newSnippet: a fresh random id and both timestamps set to now; snippets are attached by the
// caller.
core::SnippetGroup newGroup(std::string name, core::Date now)
{
    core::SnippetGroup group;
    group.id = core::Uuid::random();
    group.name = std::move(name);
    group.createdAt = now;
    group.modifiedAt = now;
    return group;
}

// One simulated computer: its own store and engine in its own folder under the run's root, plus
// the subscriptions that forward the store's saved and removed group ids to that engine.
struct Mac {
    std::unique_ptr<core::SnippetStore> store;
    std::shared_ptr<CloudLibrarySync> engine;
    fs::path folder;
    core::Subscription saved;
    core::Subscription removed;
};

class Run {
public:
    Run(std::string reportPath, core::Scheduler& scheduler, platform::Keychain& keychain)
        : m_reportPath(std::move(reportPath))
        , m_scheduler(scheduler)
        , m_keychain(keychain)
    {
        // The database name is the prefix plus eight random hex digits, e.g.
        // "typlark-selftest-3f09a1bc"; substr(8) drops "typlark-", so the folder becomes
        // "typlark-selftest-3f09a1bc" in the temporary directory. Both differ per run, keeping
        // concurrent runs apart.
        std::random_device random;
        std::mt19937 rng(random());
        static constexpr char hex[] = "0123456789abcdef";
        m_database = prefix;
        for (int i = 0; i < 8; ++i) {
            m_database.push_back(hex[rng() % 16]);
        }
        m_root = fs::temp_directory_path() / (std::string("typlark-") + m_database.substr(8));
        // Shared with every engine through SyncContext and with the readiness query; answers come
        // back through scheduler.
        m_main = std::make_shared<sync::MainThread>(m_scheduler);
    }
    // The body runs before any member is destroyed, and members are destroyed in reverse order, so
    // m_main is closed and released before m_workers goes, as that member's comment needs.
    ~Run() { m_main->close(); }

    bool go()
    {
        std::string problem;
        // No server, or an address that does not parse: one failed "server" step, then the report.
        const auto found = account(m_keychain, problem);
        if (!found) {
            record("server", false, problem, WallClock::now());
            return finish();
        }
        m_account = *found;
        m_server = std::make_unique<CouchServer>(m_account.base, m_account.transport());

        const auto mark = WallClock::now();
        CloudLibrarySync::Readiness readiness;
        // The answer arrives through m_main, so await keeps the event loop running until it comes.
        await([&](auto done) {
            CloudLibrarySync::readiness(m_account, m_database, m_workers, m_main,
                                        [&, done](CloudLibrarySync::Readiness r) {
                                            readiness = r;
                                            done();
                                        });
        });
        using Kind = CloudLibrarySync::Readiness::Kind;
        // The detail text, e.g. an unknown answer with reason `timeout` becomes
        // unknown("timeout"); the escaping keeps quotes in the reason inside that string.
        const std::string answer = readiness.kind == Kind::ready ? "ready"
            : readiness.kind == Kind::notReady                   ? "notReady"
                                                                 : "unknown(\"" + escaped(readiness.reason) + "\")";
        record("the server can hold the self-test database", readiness.kind == Kind::ready, answer, mark);
        // Stale databases are cleaned whatever the answer. Only notReady ends the run here; an
        // unknown answer still runs the scenario, with this step already recorded as failed.
        const int stale = deleteStale(*m_server);
        if (readiness.kind == Kind::notReady) {
            m_log.push_back("server not ready; deleted " + std::to_string(stale)
                            + " database(s) an earlier self-test left behind");
            return finish();
        }
        if (stale > 0) {
            m_log.push_back("deleted " + std::to_string(stale) + " database(s) an earlier self-test left behind");
        }
        try {
            scenario();
        } catch (const Abort& abort) {
            record("ran to the end", false, abort.description, WallClock::now());
            // Only this run's own database: others may belong to a run
            // still going.
            const bool removed = m_server->deleteDatabase(m_database).ok();
            m_log.push_back(std::string("cleanup after failure: deleted ") + (removed ? "1" : "0")
                            + " self-test database(s)");
        }
        // Removing the temporary libraries ignores errors, so a leftover folder never changes the
        // result.
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
        return finish();
    }

private:
    void record(std::string name, bool passed, std::string detail, WallClock::time_point mark)
    {
        // Measured from mark, which callers take before the step's actions, to now.
        const double seconds = std::chrono::duration<double>(WallClock::now() - mark).count();
        m_steps.push_back({std::move(name), passed, std::move(detail), seconds});
    }

    bool finish()
    {
        // Written on every path that ends go(); the return value follows the same
        // every-step-passed rule as the report.
        writeReport(m_steps, m_log, m_database, m_reportPath);
        return std::all_of(m_steps.begin(), m_steps.end(), [](const Step& s) { return s.passed; });
    }

    Mac mac(const std::string& name)
    {
        Mac mac;
        // For example, computer "A" lives in <root>/A.
        mac.folder = m_root / name;
        mac.store = std::make_unique<core::SnippetStore>(core::StoreLayout(mac.folder), std::chrono::hours(1),
                                                         m_scheduler, m_clock);
        // A store that cannot load aborts the scenario before any engine exists.
        if (auto loaded = mac.store->load(); !loaded) {
            throw Abort{loaded.error().message()};
        }
        mac.engine = makeEngine(*mac.store, mac.folder);
        // Every engine log line goes into the report's log tagged with the computer, e.g. "B:
        // ...".
        mac.engine->log = [this, name](const std::string& line) { m_log.push_back(name + ": " + line); };
        // The subscriptions hold only a weak pointer, so the store's signals never keep an engine
        // alive, and a save or removal after the engine is gone is dropped.
        std::weak_ptr<CloudLibrarySync> weak = mac.engine;
        mac.saved = mac.store->saved.subscribe([weak](const core::SnippetStore::GroupIDs& ids) {
            if (const auto engine = weak.lock()) {
                engine->localSaved(ids);
            }
        });
        mac.removed = mac.store->removed.subscribe([weak](const core::SnippetStore::GroupIDs& ids) {
            if (const auto engine = weak.lock()) {
                engine->localRemoved(ids);
            }
        });
        return mac;
    }

    std::shared_ptr<CloudLibrarySync> makeEngine(core::SnippetStore& store, const fs::path& folder)
    {
        // Sync state lives in <folder>/sync and conflict copies in <folder>/sync/conflicts, the
        // folder the conflict step later counts.
        return CloudLibrarySync::make(store, folder / "sync", folder / "sync" / "conflicts", m_database, m_account,
                                      false, sync::SyncContext{m_main, &m_clock, &m_samples, &m_workers});
    }

    static void flush(core::SnippetStore& store)
    {
        // Any flush failure aborts the whole scenario.
        if (auto flushed = store.flush(); !flushed) {
            throw Abort{flushed.error().message()};
        }
    }

    void start(CloudLibrarySync& engine)
    {
        std::optional<sync::SyncResult> result;
        std::string failure;
        // Keeps the message of the last failed activity, needed when start succeeds but the engine
        // is left not running.
        engine.onActivity = [&failure](const sync::SyncActivity& activity) {
            if (activity.kind == sync::SyncActivity::Kind::failed) {
                failure = activity.message;
            }
        };
        await([&](auto done) {
            engine.start([&, done](sync::SyncResult r) {
                result = r;
                done();
            });
        });
        // Cleared before returning because the handler refers to the local failure string, which
        // ends with this call.
        engine.onActivity = nullptr;
        // await returns only after the completion ran, so result is always set here.
        if (!result->ok()) {
            throw Abort{result->error().message()};
        }
        // Started, but waiting for a server it could not reach: the test
        // has nothing to talk to.
        if (!engine.running()) {
            // The text is empty when no failed activity was reported.
            throw Abort{failure};
        }
    }

    static void syncNow(CloudLibrarySync& engine)
    {
        await([&](auto done) { engine.syncNow(done); });
    }

    static void stop(CloudLibrarySync& engine)
    {
        await([&](auto done) { engine.stop(done); });
    }

    // Exchanges until the condition holds, for up to 60 s, every 2 s.
    static bool wait(CloudLibrarySync& engine, const std::function<bool()>& condition)
    {
        // Each round syncs first, then checks, then pauses 2 s; after the deadline one last check
        // runs without another sync. A round also lasts as long as its syncNow, so a step can take
        // longer than 60 s.
        const auto deadline = WallClock::now() + std::chrono::seconds(60);
        while (WallClock::now() < deadline) {
            syncNow(engine);
            if (condition()) {
                return true;
            }
            sleepFor(std::chrono::seconds(2));
        }
        return condition();
    }

    void edit(core::SnippetStore& store, core::Snippet snippet, std::string content, core::Date at)
    {
        // snippet is a copy; only its content changes, and at is the update time, which the
        // conflict step uses to date A's edit 30 s before B's.
        snippet.content = std::move(content);
        store.update(std::move(snippet), at);
    }

    void scenario()
    {
        // Made here, with the record that tells other runs its age.
        if (auto made = m_server->createDatabase(m_database); !made) {
            throw Abort{CloudLibrarySync::describe(made.error())};
        }
        (void)m_server->putLocal(m_database, "selftest", Json{{"startedAt", core::iso8601(m_clock.now())}});

        Mac a = mac("A");
        Mac b = mac("B");
        // A holds a group of two snippets before its engine starts, so the first step covers an
        // initial upload.
        const core::Date now = m_clock.now();
        const auto sig = newSnippet("Signature", "stsig", "Best, A", now);
        const auto thanks = newSnippet("Thanks", "stty", "Thanks!", now);
        auto group = newGroup("Self-test", now);
        group.snippets = {sig, thanks};
        a.store->add(group);
        flush(*a.store);

        auto mark = WallClock::now();
        start(*a.engine);
        // Passes once A's reconciler no longer needs to upload the group.
        record("A sends a new group", wait(*a.engine, [&] { return !a.engine->reconciler().needsUpload(group.id); }),
               {}, mark);

        mark = WallClock::now();
        // B starts with an empty library, so the group can only arrive from the server.
        start(*b.engine);
        record("B receives it",
               wait(*b.engine,
                    [&] {
                        const auto got = b.store->group(group.id);
                        return got && got->snippets.size() == 2;
                    }),
               {}, mark);

        mark = WallClock::now();
        // Read afresh from A's store so the edit applies to its current copy.
        edit(*a.store, *a.store->snippet(sig.id), "Cheers, A", m_clock.now());
        flush(*a.store);
        syncNow(*a.engine);
        record("an edit on A arrives on B",
               wait(*b.engine,
                    [&] {
                        const auto got = b.store->snippet(sig.id);
                        return got && got->content == "Cheers, A";
                    }),
               {}, mark);

        mark = WallClock::now();
        // Different snippets of one group change on each side: A edits the signature while B adds
        // a third snippet.
        edit(*a.store, *a.store->snippet(sig.id), "Edited on A", m_clock.now());
        flush(*a.store);
        b.store->add(newSnippet("Address", "staddr", "1 Example Street, Springfield", m_clock.now()), group.id);
        flush(*b.store);
        syncNow(*a.engine);
        syncNow(*b.engine);
        // The step passes only if A gets B's new snippet and B gets A's edit with three snippets
        // in the group.
        const bool onA = wait(*a.engine, [&] {
            const auto got = a.store->group(group.id);
            if (!got) {
                return false;
            }
            const bool address = std::any_of(got->snippets.begin(), got->snippets.end(),
                                             [](const core::Snippet& s) { return s.abbreviation == "staddr"; });
            const bool edited = std::any_of(got->snippets.begin(), got->snippets.end(),
                                            [](const core::Snippet& s) { return s.content == "Edited on A"; });
            return address && edited;
        });
        const bool onB = wait(*b.engine, [&] {
            const auto got = b.store->group(group.id);
            const auto s = b.store->snippet(sig.id);
            return got && got->snippets.size() == 3 && s && s->content == "Edited on A";
        });
        record("different snippets edited on both computers both survive", onA && onB, {}, mark);

        mark = WallClock::now();
        const auto thanksA = a.store->snippet(thanks.id);
        const auto thanksB = b.store->snippet(thanks.id);
        // Both copies are needed to edit the same snippet on both sides; without them nothing
        // after this can run.
        if (!thanksA || !thanksB) {
            record("the same snippet edited on both keeps the later edit and sets the other aside", false,
                   "B never received the group", mark);
            throw Abort{"B never received the group, so the rest cannot run"};
        }
        // A's edit is dated 30 s before B's, so B's is the later one; B exchanges first.
        edit(*a.store, *thanksA, "A's thanks", m_clock.now() - std::chrono::seconds(30));
        flush(*a.store);
        edit(*b.store, *thanksB, "B's thanks", m_clock.now());
        flush(*b.store);
        syncNow(*b.engine);
        syncNow(*a.engine);
        const bool later = wait(*a.engine, [&] {
            const auto got = a.store->snippet(thanks.id);
            return got && got->content == "B's thanks";
        });
        const auto aConflicts = sync::ConflictFile::list(a.folder / "sync" / "conflicts").size();
        const auto bConflicts = sync::ConflictFile::list(b.folder / "sync" / "conflicts").size();
        // Passes when A ends with B's text and at least one side holds a conflict file; the detail
        // records both counts.
        record("the same snippet edited on both keeps the later edit and sets the other aside",
               later && (aConflicts > 0 || bConflicts > 0),
               "A conflicts " + std::to_string(aConflicts) + ", B conflicts " + std::to_string(bConflicts), mark);

        mark = WallClock::now();
        auto large = newGroup("Self-test large", m_clock.now());
        // 1500 snippets, each a random UUID followed by forty copies of " filler <i>", e.g.
        // snippet 7 repeats " filler 7" forty times; the step's name expects the group to travel
        // as an attachment.
        for (int i = 0; i < 1500; ++i) {
            const std::string n = std::to_string(i);
            std::string content = core::Uuid::random().toString();
            for (int k = 0; k < 40; ++k) {
                content += " filler " + n;
            }
            large.snippets.push_back(newSnippet("Snippet " + n, "stbig" + n, content, m_clock.now()));
        }
        a.store->add(large);
        flush(*a.store);
        syncNow(*a.engine);
        record("a large group (an attachment) arrives",
               wait(*b.engine,
                    [&] {
                        const auto got = b.store->group(large.id);
                        return got && got->snippets.size() == 1500;
                    }),
               {}, mark);

        mark = WallClock::now();
        a.store->removeGroup(group.id);
        flush(*a.store);
        syncNow(*a.engine);
        const bool gone = wait(*b.engine, [&] { return !b.store->group(group.id); });
        flush(*b.store);
        record("a deletion on A arrives on B", gone, {}, mark);

        mark = WallClock::now();
        // A second engine over B's same store and folder; the first is stopped before the second
        // starts, so only one runs at a time.
        auto second = makeEngine(*b.store, b.folder);
        stop(*b.engine);
        start(*second);
        syncNow(*second);
        // Passes when the deleted group stays gone and the large group is still present after one
        // exchange.
        record("a restart on B neither resurrects nor loses anything",
               !b.store->group(group.id) && b.store->group(large.id).has_value(), {}, mark);

        // Both engines are stopped before the database they sync with is deleted.
        stop(*second);
        stop(*a.engine);
        mark = WallClock::now();
        auto deleted = m_server->deleteDatabase(m_database);
        record("the self-test database is deleted", deleted.ok(),
               deleted.ok() ? std::string() : CloudLibrarySync::describe(deleted.error()), mark);
    }

    std::string m_reportPath;
    std::string m_database;
    fs::path m_root;
    core::Scheduler& m_scheduler;
    platform::Keychain& m_keychain;
    core::SystemClock m_clock;
    core::SampleLibrary m_samples;
    // Ended and joined after the way back is closed, when no engine is left.
    sync::SyncWorkers m_workers;
    std::shared_ptr<sync::MainThread> m_main;
    CouchAccount m_account;
    std::unique_ptr<CouchServer> m_server;
    std::vector<Step> m_steps;
    std::vector<std::string> m_log;
};

} // namespace

bool run(const std::string& reportPath, core::Scheduler& scheduler, platform::Keychain& keychain)
{
    // Run lives only for this call; its destructor runs after go() has written the report.
    Run run(reportPath, scheduler, keychain);
    return run.go();
}

} // namespace typlark::app::SyncSelfTest
