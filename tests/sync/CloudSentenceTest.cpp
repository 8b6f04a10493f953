// SPDX-License-Identifier: GPL-3.0-or-later
// What the CouchDB engine says when the address answers, but not as a
// CouchDB server does: on a fake transport, and against a real web server
// on loopback that serves files.
#include <csignal>
#include <cstdio>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "FakeHttpTransport.h"
#include "LoopScheduler.h"
#include "SyncFixture.h"
#include "core/Clock.h"
#include "sync/couch/CloudLibrarySync.h"
#include "sync/couch/NetTransport.h"

using namespace typlark;
using namespace typlark::test;
using namespace typlark::sync::couch;
namespace fs = std::filesystem;
using sync::test::answer;
using sync::test::FakeHttpTransport;

namespace {

const std::string notCouchDB =
    "The server at this address does not answer like a CouchDB server. Check the address under Settings \u25b8 Sync.";

// Starts a CouchDB engine on the transport and returns the sentence of its
// start, or of the first failure it reports after a start.
std::string startSentence(const std::string& base, std::shared_ptr<HttpTransport> transport, std::string user = {})
{
    TempDir root;
    sync::SyncWorkers workers;
    LoopScheduler loop;
    core::SystemClock clock;
    core::SampleLibrary samples;
    auto main = std::make_shared<sync::MainThread>(loop);
    core::SnippetStore store{core::StoreLayout(root.path() / "library"), std::chrono::milliseconds(10), loop, clock};
    EXPECT_TRUE(store.load());
    CouchAccount account;
    account.base = base;
    account.user = std::move(user);
    account.makeTransport = [transport](const CouchAccount&) { return transport; };
    auto engine = CloudLibrarySync::make(store, root.path() / "sync", root.path() / "sync" / "conflicts",
                                         "typlark-library", account, false, {main, &clock, &samples, &workers});
    std::string failure;
    engine->onActivity = [&](const sync::SyncActivity& a) {
        if (a.kind == sync::SyncActivity::Kind::failed && failure.empty()) {
            failure = a.message;
        }
    };
    std::optional<sync::SyncResult> result;
    engine->start([&](sync::SyncResult r) { result = r; });
    EXPECT_TRUE(loop.runUntil([&] { return result.has_value(); }));
    bool stopped = false;
    engine->stop([&] { stopped = true; });
    loop.runUntil([&] { return stopped; });
    main->close();
    if (result && !result->ok()) {
        return result->error().message();
    }
    return failure;
}

const char* const session = R"({"ok":true,"userCtx":{"name":null,"roles":["_admin"]}})";

TEST(CouchSentences, AnAddressThatDoesNotAnswerLikeCouchDBSaysSo)
{
    const std::string noAccount =
        "No CouchDB account is set up, or the server refused its name and password. Enter them under "
        "Settings \u25b8 Sync and sync starts by itself.";
    struct Case {
        const char* what;
        CloudResult<HttpResponse> session;
        CloudResult<HttpResponse> changes;
        std::string user;
        std::string sentence;
    };
    const HttpResponse empty = answer(200, R"({"results":[],"last_seq":"1"})");
    const std::vector<Case> cases = {
        {"a JSON object without a session", answer(200, R"({"ok":true})"), empty, "", notCouchDB},
        {"a JSON list", answer(200, "[]"), empty, "", notCouchDB},
        {"a web page", answer(200, "<!DOCTYPE html><html><body>Welcome</body></html>"), empty, "", notCouchDB},
        {"no session address", answer(404, "<html>Not Found</html>"), empty, "", notCouchDB},
        {"a session, then a web page for the changes", answer(200, session), answer(200, "<html></html>"), "",
         notCouchDB},
        {"a session, then changes without results", answer(200, session), answer(200, R"({"last_seq":"1"})"), "",
         notCouchDB},
        // What a CouchDB server does say keeps its own sentence.
        {"a refused password", answer(401, R"({"error":"unauthorized"})"), empty, "", noAccount},
        {"another user's session", answer(200, R"({"ok":true,"userCtx":{"name":"bob","roles":[]}})"), empty, "alice",
         noAccount},
        {"a server that is down", CloudError::network(7, "Connection refused"), empty, "",
         "Offline. Changes are kept and sync when this computer is back online."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto transport = std::make_shared<FakeHttpTransport>([&](const HttpRequest& r) -> CloudResult<HttpResponse> {
            if (r.url.find("/_session") != std::string::npos) {
                return c.session;
            }
            if (r.url.find("/_changes") != std::string::npos) {
                return c.changes;
            }
            return answer(201, R"({"ok":true})");
        });
        EXPECT_EQ(startSentence("http://127.0.0.1:5984", transport, c.user), c.sentence);
    }
}

// python3's file server on a free loopback port, serving one folder.
class FileServer {
public:
    explicit FileServer(const fs::path& folder)
    {
        int out[2];
        if (::pipe(out) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            const std::string directory = folder.string();
            ::execlp("python3", "python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory",
                     directory.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        // "Serving HTTP on 127.0.0.1 port 41234 (http://127.0.0.1:41234/) ..."
        FILE* stream = ::fdopen(out[0], "r");
        char line[512];
        if (stream && std::fgets(line, sizeof line, stream)) {
            const std::string text(line);
            const auto at = text.find(" port ");
            if (at != std::string::npos) {
                m_port = std::atoi(text.c_str() + at + 6);
            }
        }
        if (stream) {
            std::fclose(stream);
        }
    }
    ~FileServer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    int port() const { return m_port; }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

TEST(CouchSentences, AWebServerThatIsNotCouchDB)
{
    TempDir folder;
    const std::string page = "<!DOCTYPE html><html><head><title>Router</title></head><body>" + std::string(4096, 'x')
        + "</body></html>";
    writeFile(folder / "_session", page);
    FileServer server(folder.path());
    ASSERT_GT(server.port(), 0);

    // A page where the session should be.
    EXPECT_EQ(startSentence(server.url(), std::make_shared<NetTransport>("", "")), notCouchDB);
    // Nothing at all there.
    EXPECT_EQ(startSentence(server.url() + "/nothing-here", std::make_shared<NetTransport>("", "")), notCouchDB);
    // An answer larger than any CouchDB answer sync asks for.
    EXPECT_EQ(startSentence(server.url(), std::make_shared<NetTransport>("", "", 1024)), notCouchDB);
}

} // namespace
