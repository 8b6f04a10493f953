// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "LoopbackHttpServer.h"
#include "MainQueue.h"
#include "app/expansion/AIClient.h"
#include "app/expansion/ProviderKeys.h"
#include "platform/fake/FakeKeychain.h"

using namespace typlark;
using app::AIClient;
using app::AIFailure;
using Provider = core::AIRequest::Provider;
using Json = nlohmann::json;

namespace {

class AIClientTest : public ::testing::Test {
protected:
    AIClientTest()
        : keys(keychain)
        , client(keys, queue, endpoints())
    {
        keychain.items["anthropic-api-key"] = "sk-ant-secret";
        keychain.items["openai-api-key"] = "sk-oai-secret";
    }

    app::AIEndpoints endpoints() const { return {server.base(), server.base() + "/"}; }

    app::AIResult ask(Provider provider, const std::string& instruction, double timeout = 10)
    {
        std::optional<app::AIResult> answer;
        client.run(core::AIRequest::make(provider, "model-x", "unused {clipboard}", 321, timeout), instruction,
                   [&answer](app::AIResult result) { answer = std::move(result); });
        while (!answer) {
            if (!queue.runNext()) {
                ADD_FAILURE() << "no answer";
                return AIFailure{};
            }
        }
        return *answer;
    }

    LoopbackHttpServer server;
    platform::FakeKeychain keychain;
    app::ProviderKeys keys;
    MainQueue queue;
    AIClient client;
};

} // namespace

TEST_F(AIClientTest, AnthropicRequestShapeAndAnswer)
{
    server.respond({200,
                    R"({"content":[{"type":"text","text":"Hello, "},{"type":"tool_use","id":"x"},)"
                    R"({"type":"text","text":"world"}]})"});
    const auto result = ask(Provider::anthropic, "Say hello");
    ASSERT_TRUE(result.ok()) << result.error().message();
    EXPECT_EQ(result.value(), "Hello, world");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/v1/messages");
    EXPECT_EQ(r.headers.at("x-api-key"), "sk-ant-secret");
    EXPECT_EQ(r.headers.at("anthropic-version"), "2023-06-01");
    EXPECT_EQ(r.headers.at("content-type"), "application/json");
    EXPECT_EQ(r.headers.count("authorization"), 0u);
    EXPECT_EQ(
        Json::parse(r.body),
        Json::parse(R"({"model":"model-x","max_tokens":321,"messages":[{"role":"user","content":"Say hello"}]})"));
    EXPECT_FALSE(client.lastError());
    EXPECT_FALSE(client.running());
}

TEST_F(AIClientTest, OpenAIRequestShapeAndAnswer)
{
    server.respond(
        {200, R"({"choices":[{"message":{"role":"assistant","content":"Bonjour"}},{"message":{"content":"no"}}]})"});
    const auto result = ask(Provider::openai, "Übersetze \"hi\"");
    ASSERT_TRUE(result.ok()) << result.error().message();
    EXPECT_EQ(result.value(), "Bonjour");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.path, "/v1/chat/completions");
    EXPECT_EQ(r.headers.at("authorization"), "Bearer sk-oai-secret");
    EXPECT_EQ(r.headers.count("x-api-key"), 0u);
    EXPECT_EQ(r.headers.count("anthropic-version"), 0u);
    EXPECT_EQ(Json::parse(r.body),
              Json::parse(R"({"model":"model-x","max_completion_tokens":321,)"
                          R"("messages":[{"role":"user","content":"Übersetze \"hi\""}]})"));
}

TEST_F(AIClientTest, AnswersThatCarryNoTextAreEmpty)
{
    const std::pair<Provider, std::string> cases[] = {
        {Provider::openai, R"({"choices":[{"message":{"content":null}}]})"},
        {Provider::openai, R"({"choices":[]})"},
        {Provider::anthropic, R"({"content":[{"type":"tool_use"}]})"},
        {Provider::anthropic, "not json"},
        {Provider::anthropic, R"([1,2])"},
    };
    for (const auto& [provider, body] : cases) {
        server.respond({200, body});
        const auto result = ask(provider, "x");
        ASSERT_FALSE(result.ok()) << body;
        EXPECT_EQ(result.error().kind, AIFailure::Kind::emptyAnswer) << body;
        EXPECT_EQ(result.error().message(), "the model answered with nothing");
    }
    // An empty answer leaves the last error as it was.
    EXPECT_FALSE(client.lastError());
}

TEST_F(AIClientTest, HttpErrorsBecomeTheirSentences)
{
    const struct {
        int status;
        std::string body;
        std::string message;
    } cases[] = {
        {429, R"({"error":{"type":"rate_limit","message":"Slow down, please."}})", "Slow down, please."},
        {429, "", "the provider answered 429"},
        {401, R"({"error":{"type":"auth"}})", "the API key was refused"},
        {401, R"({"error":{"message":"invalid x-api-key"}})", "invalid x-api-key"},
        {500, "<html>oops</html>", "the provider answered 500"},
    };
    for (const auto& c : cases) {
        server.respond({c.status, c.body});
        const auto result = ask(Provider::anthropic, "x");
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, AIFailure::Kind::http);
        EXPECT_EQ(result.error().status, c.status);
        EXPECT_EQ(result.error().message(), c.message);
        EXPECT_EQ(client.lastError(), c.message);
    }
    // The next answer with text clears the error.
    server.respond({200, R"({"content":[{"type":"text","text":"ok"}]})"});
    EXPECT_TRUE(ask(Provider::anthropic, "x").ok());
    EXPECT_FALSE(client.lastError());
}

TEST_F(AIClientTest, TheRequestsOwnTimeLimitEndsAStalledAnswer)
{
    server.respond({200, "", true});
    const auto start = std::chrono::steady_clock::now();
    const auto result = ask(Provider::openai, "x", 0.5);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, AIFailure::Kind::transport);
    EXPECT_EQ(result.error().message(), "the request timed out");
    EXPECT_LT(took, 5.0);
    EXPECT_EQ(client.lastError(), "the request timed out");
}

TEST_F(AIClientTest, NothingListeningIsATransportFailure)
{
    AIClient offline(keys, queue, {"http://127.0.0.1:1", "http://127.0.0.1:1"});
    std::optional<app::AIResult> answer;
    offline.run(core::AIRequest::make(Provider::anthropic, "m", "", 10, 5), "x",
                [&answer](app::AIResult result) { answer = std::move(result); });
    while (!answer && queue.runNext()) { }
    ASSERT_TRUE(answer);
    ASSERT_FALSE(answer->ok());
    EXPECT_EQ(answer->error().kind, AIFailure::Kind::transport);
    EXPECT_FALSE(answer->error().message().empty());
    EXPECT_EQ(answer->error().message().find("sk-"), std::string::npos);
}

TEST_F(AIClientTest, MissingKeyAnswersAtOnceWithoutSending)
{
    keychain.items.erase("openai-api-key");
    keychain.items["anthropic-api-key"] = "";
    for (const auto provider : {Provider::anthropic, Provider::openai}) {
        std::optional<app::AIResult> answer;
        client.run(core::AIRequest::make(provider, "m", "", 10, 5), "x",
                   [&answer](app::AIResult result) { answer = std::move(result); });
        ASSERT_TRUE(answer); // synchronously, before any network
        ASSERT_FALSE(answer->ok());
        EXPECT_EQ(answer->error().kind, AIFailure::Kind::noKey);
        EXPECT_FALSE(client.running());
    }
    EXPECT_EQ((AIFailure{AIFailure::Kind::noKey, Provider::anthropic, 0, {}}).message(),
              "no Anthropic API key yet (Settings › Scripts & AI)");
    EXPECT_EQ((AIFailure{AIFailure::Kind::noKey, Provider::openai, 0, {}}).message(),
              "no OpenAI API key yet (Settings › Scripts & AI)");
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(client.lastError());
}

TEST_F(AIClientTest, AWhitespaceKeyIsSentUnchanged)
{
    keychain.items["anthropic-api-key"] = " ";
    server.respond({200, R"({"content":[{"type":"text","text":"ok"}]})"});
    ASSERT_TRUE(ask(Provider::anthropic, "x").ok());
    // Sent, not taken for a missing key (HTTP itself trims the value).
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(AIClientTest, RunningWhileOnItsWay)
{
    server.respond({200, R"({"content":[{"type":"text","text":"ok"}]})"});
    int changes = 0;
    const auto subscription = client.changed.subscribe([&changes] { ++changes; });
    std::optional<app::AIResult> answer;
    client.run(core::AIRequest::make(Provider::anthropic, "m", "", 10, 5), "x",
               [&answer](app::AIResult result) { answer = std::move(result); });
    EXPECT_TRUE(client.running());
    while (!answer && queue.runNext()) { }
    EXPECT_FALSE(client.running());
    EXPECT_EQ(changes, 2);
}

// Quitting while a request waits for a stalled server: stop() cancels the
// transfer and joins the worker promptly, and the answer is never delivered.
TEST_F(AIClientTest, StoppingWhileARequestIsInFlightEndsItPromptly)
{
    server.respond({200, "", true});
    bool answered = false;
    {
        AIClient quitting(keys, queue, endpoints());
        quitting.run(core::AIRequest::make(Provider::anthropic, "m", "", 10, 60), "x",
                     [&answered](app::AIResult) { answered = true; });
        EXPECT_TRUE(quitting.running());
        // Until the request has reached the server: then it is truly in flight.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (server.requests().empty() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(server.requests().size(), 1u);
        const auto start = std::chrono::steady_clock::now();
        quitting.stop();
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 3.0);
        // A run after the stop is refused at once.
        std::optional<app::AIResult> late;
        quitting.run(core::AIRequest::make(Provider::anthropic, "m", "", 10, 5), "x",
                     [&late](app::AIResult result) { late = std::move(result); });
        ASSERT_TRUE(late);
        EXPECT_FALSE(late->ok());
    }
    // What the worker posted before it ended runs after the client is gone:
    // it must touch nothing of it.
    while (queue.runNext(std::chrono::milliseconds(50))) { }
    EXPECT_FALSE(answered);
}

TEST(ProviderKeys, AccountsPerProviderAndNoStoreMeansAClearSentence)
{
    platform::FakeKeychain keychain;
    app::ProviderKeys keys(keychain);
    ASSERT_TRUE(keys.write(Provider::anthropic, "a-key").ok());
    ASSERT_TRUE(keys.write(Provider::openai, "o-key").ok());
    EXPECT_EQ(keychain.items.at("anthropic-api-key"), "a-key");
    EXPECT_EQ(keychain.items.at("openai-api-key"), "o-key");
    EXPECT_TRUE(keys.has(Provider::openai));
    ASSERT_TRUE(keys.write(Provider::openai, "").ok());
    EXPECT_FALSE(keys.has(Provider::openai));
    EXPECT_TRUE(keys.write(Provider::openai, "").ok()); // nothing to delete is fine

    keychain.locked.insert("anthropic-api-key");
    EXPECT_FALSE(keys.has(Provider::anthropic));
    EXPECT_EQ(keychain.prompts, 0);

    keychain.unavailable = true;
    const auto saved = keys.write(Provider::anthropic, "new");
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().message(),
              "No secret store is running (such as GNOME Keyring or KWallet), so the key was not saved.");
    EXPECT_FALSE(keys.read(Provider::anthropic));
}
