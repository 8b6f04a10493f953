// SPDX-License-Identifier: GPL-3.0-or-later
#include <chrono>
#include <future>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "FakeHttpTransport.h"
#include "sync/couch/CouchServer.h"
#include "sync/couch/NetTransport.h"
#include "sync/couch/ServerAddress.h"

namespace typlark::sync::couch {
namespace {

using test::answer;
using test::FakeHttpTransport;
using Json = nlohmann::json;

TEST(CloudError, CodesLogTextsAndSentences)
{
    struct Case {
        long status;
        bool databaseLevel;
        int code;
        bool retryable;
    };
    const Case cases[] = {
        {401, false, CloudError::notAuthenticated, false},
        {404, false, CloudError::unknownItem, false},
        {404, true, CloudError::zoneNotFound, false},
        {409, false, CloudError::serverRecordChanged, false},
        {429, false, CloudError::requestRateLimited, true},
        {503, false, CloudError::serviceUnavailable, true},
        {507, false, CloudError::quotaExceeded, false},
        {500, false, 500, false},
        {403, true, 403, false},
    };
    for (const auto& c : cases) {
        const CloudError error = CloudError::http(c.status, "reason", c.databaseLevel);
        EXPECT_EQ(error.code(), c.code) << c.status;
        EXPECT_EQ(error.retryable(), c.retryable) << c.status;
        EXPECT_EQ(error.logText(), "HTTP " + std::to_string(c.status));
    }
    EXPECT_EQ(CloudError::network(CURLE_COULDNT_CONNECT, "Connection refused").code(), CloudError::networkUnavailable);
    EXPECT_EQ(CloudError::network(CURLE_OPERATION_TIMEDOUT, "t").code(), CloudError::networkFailure);
    EXPECT_EQ(CloudError::network(CURLE_RECV_ERROR, "reset").code(), CloudError::networkFailure);
    EXPECT_EQ(CloudError::network(CURLE_COULDNT_CONNECT, "Connection refused").logText(),
              "network (Connection refused)");
    EXPECT_EQ(CloudError::network(CURLE_COULDNT_CONNECT, "x").describe(),
              "Offline. Changes are kept and sync when this computer is back online.");
    // Reached, and answered with an error: not "could not be reached".
    EXPECT_EQ(CloudError::http(500, "").describe(),
              "The CouchDB server answered with an error (HTTP 500). Changes are kept and sync later.");
    EXPECT_EQ(CloudError::http(403, "", true).describe(),
              "The CouchDB server answered with an error (HTTP 403). Changes are kept and sync later.");
    EXPECT_NE(CloudError::network(CURLE_PEER_FAILED_VERIFICATION, "certificate").describe().find("certificate"),
              std::string::npos);
}

TEST(ServerAddress, ChecksAndSplitsAddresses)
{
    auto local = ServerAddress::parse(" http://admin:s%40cret@127.0.0.1:5984/ ");
    ASSERT_TRUE(local.ok()) << local.error();
    EXPECT_EQ(local->base, "http://127.0.0.1:5984");
    EXPECT_EQ(local->user, "admin");
    EXPECT_EQ(local->password, "s@cret");
    EXPECT_EQ(local->host, "127.0.0.1");

    auto remote = ServerAddress::parse("https://couch.example.org:6984/prefix");
    ASSERT_TRUE(remote.ok());
    EXPECT_EQ(remote->base, "https://couch.example.org:6984/prefix");
    EXPECT_TRUE(remote->user.empty());

    EXPECT_TRUE(ServerAddress::parse("http://localhost:5984").ok());
    EXPECT_TRUE(ServerAddress::parse("http://[::1]:5984").ok());
    for (const char* bad : {"", "couch.example.org", "http://couch.example.org", "ftp://127.0.0.1", "https://host/?a=1",
                            "file:///etc/passwd"}) {
        EXPECT_FALSE(ServerAddress::parse(bad).ok()) << bad;
    }
}

TEST(ServerAddress, DatabaseAndStateFolderNames)
{
    EXPECT_EQ(databaseName("Library"), "typlark-library");
    EXPECT_EQ(databaseName("My  Work/Snippets!"), "typlark-my-work-snippets-");
    EXPECT_EQ(databaseName("Ünïcode"), "typlark--n-code");
    EXPECT_EQ(stateFolderName("typlark-library"), "couchdb");
    EXPECT_EQ(stateFolderName("typlark-selftest-0a1b2c3d"), "couchdb-selftest-0a1b2c3d");
}

TEST(CouchServer, MapsAnswersToCodesAndKeepsRetryAfter)
{
    auto transport = std::make_shared<FakeHttpTransport>([](const HttpRequest& request) -> CloudResult<HttpResponse> {
        if (request.url.find("/db/doc") != std::string::npos) {
            return answer(404, R"({"error":"not_found","reason":"missing"})");
        }
        if (request.url.find("/gone/doc") != std::string::npos) {
            return answer(404, R"({"error":"not_found","reason":"Database does not exist."})");
        }
        if (request.url.find("/busy") != std::string::npos) {
            HttpResponse response = answer(429);
            response.retryAfter = std::chrono::seconds(17);
            return response;
        }
        if (request.url.find("/junk") != std::string::npos) {
            return answer(200, "<html>");
        }
        return CloudError::network(CURLE_COULDNT_CONNECT, "Connection refused");
    });
    CouchServer server("http://127.0.0.1:1", transport);
    EXPECT_EQ(server.get("db", "doc").error().code(), CloudError::unknownItem);
    EXPECT_EQ(server.get("gone", "doc").error().code(), CloudError::zoneNotFound);
    const auto busy = server.databaseExists("busy");
    ASSERT_FALSE(busy.ok());
    EXPECT_EQ(busy.error().code(), CloudError::requestRateLimited);
    EXPECT_EQ(busy.error().retryAfter, std::chrono::seconds(17));
    EXPECT_EQ(server.allDatabases().error().code(), CloudError::networkUnavailable);
    EXPECT_FALSE(server.session().ok());
    EXPECT_EQ(server.getLocal("junk", "x").error().code(), CloudError::notCouchDB);
}

TEST(CouchServer, ConflictFetchesTheServersDocument)
{
    const std::string current =
        R"({"_id":"A","_rev":"2-b","type":"SnippetGroup","_attachments":{"payload.lzfse":{"data":"aGVsbG8="}}})";
    auto transport = std::make_shared<FakeHttpTransport>([&](const HttpRequest& request) -> CloudResult<HttpResponse> {
        if (request.method == "POST") {
            return answer(201, R"([{"id":"A","error":"conflict","reason":"Document update conflict."},
                                   {"ok":true,"id":"B","rev":"1-x"}])");
        }
        return answer(200, current);
    });
    CouchServer server("http://127.0.0.1:1", transport);
    CouchDocument a{"A", "1-a", false, Json{{"type", "SnippetGroup"}}, std::nullopt};
    CouchDocument b{"B", "", false, Json{{"type", "SnippetGroup"}}, std::string("\x01\x02", 2)};
    const auto outcomes = server.save("db", {a, b});
    ASSERT_TRUE(outcomes.ok());
    ASSERT_EQ(outcomes->size(), 2u);
    const auto& conflict = (*outcomes)[0];
    ASSERT_TRUE(conflict.error.has_value());
    EXPECT_EQ(conflict.error->code(), CloudError::serverRecordChanged);
    ASSERT_TRUE(conflict.error->serverRecord);
    EXPECT_EQ(conflict.error->serverRecord->rev, "2-b");
    EXPECT_EQ(conflict.error->serverRecord->attachment, "hello");
    EXPECT_EQ((*outcomes)[1].rev, "1-x");

    // What was sent: the known revision, the attachment inline.
    const Json sent = Json::parse(transport->requests.front().body);
    EXPECT_EQ(sent["docs"][0]["_rev"], "1-a");
    EXPECT_FALSE(sent["docs"][1].contains("_rev"));
    EXPECT_EQ(sent["docs"][1]["_attachments"]["payload.lzfse"]["data"], "AQI=");
}

TEST(CouchServer, DeletionWithoutRevisionLooksItUp)
{
    auto transport = std::make_shared<FakeHttpTransport>([](const HttpRequest& request) -> CloudResult<HttpResponse> {
        if (request.method == "GET" && request.url.find("/db/A") != std::string::npos) {
            return answer(200, R"({"_id":"A","_rev":"3-c"})");
        }
        if (request.method == "GET") {
            return answer(404, R"({"error":"not_found","reason":"missing"})");
        }
        return answer(201, R"([{"ok":true,"id":"A","rev":"4-d"}])");
    });
    CouchServer server("http://h", transport);
    CouchDocument a;
    a.id = "A";
    a.deleted = true;
    CouchDocument missing;
    missing.id = "M";
    missing.deleted = true;
    const auto outcomes = server.save("db", {a, missing});
    ASSERT_TRUE(outcomes.ok());
    ASSERT_EQ(outcomes->size(), 2u);
    EXPECT_EQ((*outcomes)[0].id, "M");
    EXPECT_EQ((*outcomes)[0].error->code(), CloudError::unknownItem);
    EXPECT_EQ((*outcomes)[1].rev, "4-d");
    const Json sent = Json::parse(transport->requests.back().body);
    EXPECT_EQ(sent["docs"][0], (Json{{"_id", "A"}, {"_rev", "3-c"}, {"_deleted", true}}));
}

// A row of a deleted document holds its revision; a key the database never
// held, among ids its changes just listed, says the database was deleted
// and made again: that is no deletion of the user's groups.
TEST(CouchServer, FetchTellsADeletedDocumentFromADatabaseMadeAgain)
{
    const auto fetchWith = [](std::string rows) {
        auto transport = std::make_shared<FakeHttpTransport>([rows](const HttpRequest&) -> CloudResult<HttpResponse> {
            return answer(200, R"({"total_rows":1,"rows":[)" + rows + "]}");
        });
        CouchServer server("http://h", transport);
        return server.fetch("db", {"A", "B"});
    };
    const std::string deleted = R"({"id":"A","key":"A","value":{"rev":"2-b","deleted":true},"doc":null})";
    const auto gone = fetchWith(deleted);
    ASSERT_TRUE(gone.ok());
    ASSERT_EQ(gone->size(), 1u);
    EXPECT_TRUE((*gone)[0].deleted);
    EXPECT_EQ((*gone)[0].rev, "2-b");
    const auto madeAgain = fetchWith(deleted + R"(,{"key":"B","error":"not_found"})");
    ASSERT_FALSE(madeAgain.ok());
    EXPECT_EQ(madeAgain.error().code(), CloudError::zoneNotFound);
}

TEST(CouchServer, DeadlinesAndLongPoll)
{
    auto transport = std::make_shared<FakeHttpTransport>([](const HttpRequest&) -> CloudResult<HttpResponse> {
        return answer(200, R"({"results":[],"last_seq":"7-g"})");
    });
    CouchServer server("http://h", transport);
    const auto page = server.changes("db", Json("5-x"), 100, true);
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(page->lastSeq, Json("7-g"));
    const auto& poll = transport->requests.back();
    EXPECT_EQ(poll.timeout, std::chrono::milliseconds(60000));
    EXPECT_NE(poll.url.find("feed=longpoll&timeout=50000"), std::string::npos);
    EXPECT_EQ(poll.url.find("heartbeat"), std::string::npos);
    EXPECT_NE(poll.url.find("since=5-x"), std::string::npos);
    (void)server.changes("db", Json(12), 100, false);
    EXPECT_NE(transport->requests.back().url.find("since=12"), std::string::npos);
    EXPECT_EQ(transport->requests.back().timeout, CouchServer::requestTimeout);
}

TEST(CouchServer, UntrustedDocumentsAreChecked)
{
    EXPECT_FALSE(CouchServer::readDocument(Json::array()).has_value());
    EXPECT_FALSE(CouchServer::readDocument(Json{{"_rev", "1"}}).has_value()) << "no id";
    Json badData = {{"_id", "A"}, {"_attachments", {{"payload.lzfse", {{"data", "not base64!"}}}}}};
    EXPECT_FALSE(CouchServer::readDocument(badData).has_value());
    Json huge = {
        {"_id", "A"},
        {"_attachments", {{"payload.lzfse", {{"data", std::string(CouchServer::maxAttachment / 3 * 4 + 8, 'A')}}}}}};
    EXPECT_FALSE(CouchServer::readDocument(huge).has_value());
    const auto doc = CouchServer::readDocument(Json{{"_id", "A"}, {"_rev", "1-a"}, {"type", "SnippetGroup"}});
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->body, (Json{{"type", "SnippetGroup"}}));
}

// A loopback listener that accepts and then says nothing.
class SilentServer {
public:
    SilentServer()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_socket, 4);
        socklen_t length = sizeof address;
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(m_socket); }
    int port = 0;

private:
    int m_socket = -1;
};

TEST(NetTransport, CancelStopsARequestInFlightAndTimeoutsEndIt)
{
    SilentServer silent;
    NetTransport transport("user", "secret");
    std::atomic<bool> cancelled{false};
    HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(silent.port) + "/_session";
    request.timeout = std::chrono::seconds(60);
    const auto started = std::chrono::steady_clock::now();
    auto result = std::async(std::launch::async, [&] { return transport.perform(request, cancelled); });
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    cancelled = true;
    const auto answer = result.get();
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().code(), CloudError::cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));

    cancelled = false;
    request.timeout = std::chrono::milliseconds(200);
    const auto timedOut = transport.perform(request, cancelled);
    ASSERT_FALSE(timedOut.ok());
    EXPECT_EQ(timedOut.error().code(), CloudError::networkFailure);

    const int closedPort = silent.port;
    request.url = "http://127.0.0.1:1/";
    const auto refused = transport.perform(request, cancelled);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code(), CloudError::networkUnavailable) << closedPort;
}

} // namespace
} // namespace typlark::sync::couch
