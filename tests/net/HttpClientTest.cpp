// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "LoopbackHttpServer.h"
#include "WaitUntil.h"
#include "net/HttpClient.h"
#include "net/Url.h"

using namespace typlark;
using namespace std::chrono_literals;
using Cause = net::HttpFailure::Cause;

namespace {

net::HttpRequest to(const LoopbackHttpServer& server, const std::string& path = "/")
{
    net::HttpRequest request;
    request.url = server.base() + path;
    request.timeout = 30s;
    return request;
}

} // namespace

TEST(HttpClient, MethodsBodiesAndCredentialsGoOutAsAsked)
{
    struct Case {
        std::string method;
        std::optional<std::string> body;
        std::string sentMethod;
        std::string sentLength; // "" = no Content-Length header
    };
    const std::vector<Case> cases = {
        {"GET", std::nullopt, "GET", ""},    {"POST", std::string(R"({"a":1})"), "POST", "7"},
        {"POST", std::nullopt, "POST", "0"}, {"PUT", std::string("{}"), "PUT", "2"},
        {"PUT", std::nullopt, "PUT", "0"},   {"DELETE", std::nullopt, "DELETE", ""},
        {"COPY", std::nullopt, "COPY", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        LoopbackHttpServer server;
        server.respond({200, "ok"});
        net::HttpRequest request = to(server, "/db/doc?rev=1");
        request.method = c.method;
        request.body = c.body;
        request.headers = {"Accept: application/json"};
        request.user = "ann";
        request.password = "s3cret";
        request.userAgent = "Typlark/9";
        const net::HttpResult result = net::perform(request);
        ASSERT_TRUE(result) << result.error().text;
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(result->body, "ok");
        EXPECT_EQ(result->contentType, "application/json");
        const auto seen = server.requests();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].method, c.sentMethod);
        EXPECT_EQ(seen[0].path, "/db/doc?rev=1");
        EXPECT_EQ(seen[0].body, c.body.value_or(""));
        EXPECT_EQ(seen[0].headers.count("content-length") ? seen[0].headers.at("content-length") : "", c.sentLength);
        EXPECT_EQ(seen[0].headers.count("expect"), 0u); // no 100-continue round
        EXPECT_EQ(seen[0].headers.at("accept"), "application/json");
        EXPECT_EQ(seen[0].headers.at("authorization"), "Basic YW5uOnMzY3JldA==");
        EXPECT_EQ(seen[0].headers.at("user-agent"), "Typlark/9");
    }
}

TEST(HttpClient, TheAnswerCapFailsOrCutsAndHoldsForAPieceReceiver)
{
    const std::string answer(100, 'x');
    struct Case {
        const char* name;
        std::uint64_t cap;
        net::HttpRequest::Overflow overflow;
        bool receiver;
        bool tooLarge;
        std::size_t kept;
    };
    const std::vector<Case> cases = {
        {"at the cap", 100, net::HttpRequest::Overflow::fail, false, false, 100},
        {"over the cap fails", 99, net::HttpRequest::Overflow::fail, false, true, 0},
        {"over the cap fails with a receiver", 99, net::HttpRequest::Overflow::fail, true, true, 0},
        {"over the cap is cut", 10, net::HttpRequest::Overflow::cut, false, false, 10},
        {"cut for a receiver", 10, net::HttpRequest::Overflow::cut, true, false, 10},
        {"a receiver gets it all", 1000, net::HttpRequest::Overflow::fail, true, false, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackHttpServer server;
        server.respond({200, answer});
        net::HttpRequest request = to(server);
        request.maxBody = c.cap;
        request.overflow = c.overflow;
        std::string pieces;
        std::uint64_t announced = 0;
        request.announcedLength = [&announced](std::uint64_t length) { announced = length; };
        if (c.receiver) {
            request.received = [&pieces](std::string_view piece) { pieces.append(piece); };
        }
        const net::HttpResult result = net::perform(request);
        EXPECT_EQ(announced, answer.size());
        if (c.tooLarge) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().cause, Cause::tooLarge);
            continue;
        }
        ASSERT_TRUE(result) << result.error().text;
        EXPECT_EQ(c.receiver ? pieces : result->body, answer.substr(0, c.kept));
        EXPECT_EQ(c.receiver ? result->body : pieces, "");
    }
}

TEST(HttpClient, StatusesAreAnswersUnlessAskedToFail)
{
    LoopbackHttpServer server;
    server.respond({404, R"({"error":"not_found"})"});
    net::HttpRequest request = to(server);
    const net::HttpResult answer = net::perform(request);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 404);
    EXPECT_EQ(answer->body, R"({"error":"not_found"})");

    request.failOnHttpError = true;
    const net::HttpResult failed = net::perform(request);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().cause, Cause::other);
    EXPECT_NE(failed.error().text.find("404"), std::string::npos) << failed.error().text;
}

TEST(HttpClient, RedirectsAreFollowedOnlyWhenAskedAndOnlyAsFarAsAllowed)
{
    LoopbackHttpServer server;
    server.respond({302, "", false, "Location: " + server.base() + "/again\r\n"});
    const net::HttpResult kept = net::perform(to(server));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->status, 302);
    EXPECT_EQ(server.requests().size(), 1u);

    net::HttpRequest following = to(server);
    following.maxRedirects = 2;
    const net::HttpResult looped = net::perform(following);
    ASSERT_FALSE(looped);
    EXPECT_EQ(server.requests().size(), 4u); // the first and two redirects
    EXPECT_EQ(server.requests().back().path, "/again");

    // Only http and https, also where a redirect points.
    server.respond({302, "", false, "Location: file:///etc/passwd\r\n"});
    const net::HttpResult elsewhere = net::perform(following);
    ASSERT_FALSE(elsewhere);
    net::HttpRequest file;
    file.url = "file:///etc/passwd";
    EXPECT_FALSE(net::perform(file));
}

TEST(HttpClient, RetryAfterInSecondsIsReadAndCapped)
{
    const std::vector<std::pair<std::string, std::optional<std::chrono::seconds>>> cases = {
        {"Retry-After: 120\r\n", 120s},
        {"retry-after:7\r\n", 7s},
        {"Retry-After: 99999999\r\n", std::chrono::seconds(24 * 3600)},
        {"Retry-After: Wed, 21 Oct 2026 07:28:00 GMT\r\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [header, expected] : cases) {
        SCOPED_TRACE(header);
        LoopbackHttpServer server;
        server.respond({429, "{}", false, header});
        const net::HttpResult result = net::perform(to(server));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 429);
        EXPECT_EQ(result->retryAfter, expected);
    }
}

TEST(HttpClient, CancellationTimeoutsAndUnreachableHostsEachHaveTheirCause)
{
    LoopbackHttpServer server;
    server.respond({200, "late", true});

    std::atomic<bool> cancelled{true};
    net::HttpRequest request = to(server);
    request.cancelled = &cancelled;
    const net::HttpResult before = net::perform(request);
    ASSERT_FALSE(before);
    EXPECT_EQ(before.error().cause, Cause::cancelled);
    EXPECT_EQ(before.error().code, net::cancelledCode());
    EXPECT_TRUE(server.requests().empty()); // nothing was sent

    // Set while the answer is held back: the server would hang up at 10 s,
    // which is no cancellation.
    cancelled = false;
    std::thread canceller([&server, &cancelled] {
        test::waitUntil([&server] { return !server.requests().empty(); }, 20s);
        cancelled = true;
    });
    const net::HttpResult during = net::perform(request);
    canceller.join();
    ASSERT_FALSE(during);
    EXPECT_EQ(during.error().cause, Cause::cancelled);

    net::HttpRequest slow = to(server);
    slow.timeout = 300ms;
    const net::HttpResult late = net::perform(slow);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().cause, Cause::timedOut);
    EXPECT_EQ(net::causeOf(late.error().code), Cause::timedOut);

    std::string closed;
    {
        LoopbackHttpServer gone;
        closed = gone.base();
    }
    net::HttpRequest nowhere;
    nowhere.url = closed + "/";
    const net::HttpResult refused = net::perform(nowhere);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().cause, Cause::unreachable);
    EXPECT_FALSE(refused.error().text.empty());
}

TEST(UrlParts, TakesCredentialsOutAndKeepsTheRest)
{
    const auto parts = net::UrlParts::parse("HTTPS://ann:p%40ss@couch.example.org:6984/db?x=1#top");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->scheme, "https");
    EXPECT_EQ(parts->host, "couch.example.org");
    EXPECT_EQ(parts->user, "ann");
    EXPECT_EQ(parts->password, "p@ss");
    EXPECT_EQ(parts->query, "x=1");
    EXPECT_EQ(parts->fragment, "top");
    EXPECT_EQ(parts->withoutCredentials, "https://couch.example.org:6984/db?x=1#top");

    for (const char* bad : {"", "couch.example.org", "https://", "http://exa mple.org/"}) {
        EXPECT_FALSE(net::UrlParts::parse(bad)) << bad;
    }
}
