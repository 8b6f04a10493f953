// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/expansion/AIClient.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <nlohmann/json.hpp>

#include "app/expansion/ProviderKeys.h"
#include "net/HttpClient.h"

namespace typlark::app {

namespace {

using Json = nlohmann::json;
using Provider = core::AIRequest::Provider;

// Answers larger than this are cut; no model answer for a snippet comes near.
constexpr std::uint64_t answerLimit = 16u << 20;

std::string trimmedSlash(std::string base)
{
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return base;
}

AIFailure transportFailure(std::string text)
{
    AIFailure failure;
    failure.kind = AIFailure::Kind::transport;
    failure.text = std::move(text);
    return failure;
}

AIResult sendRequest(const AIClient::Endpoints& endpoints, const core::AIRequest& request,
                     const std::string& instruction, const std::string& key, const std::atomic<bool>* cancelled)
{
    const bool anthropic = request.provider == Provider::anthropic;
    const std::string url = anthropic ? trimmedSlash(endpoints.anthropic) + "/v1/messages"
                                      : trimmedSlash(endpoints.openai) + "/v1/chat/completions";

    std::string body;
    try {
        // dump() can throw, for example on strings that are not valid UTF-8; that case is reported
        // as a transport failure.
        Json payload = Json::object();
        payload["model"] = request.model;
        // The two providers name the token limit differently.
        payload[anthropic ? "max_tokens" : "max_completion_tokens"] = request.maxTokens;
        payload["messages"] = Json::array({Json{{"role", "user"}, {"content", instruction}}});
        body = payload.dump();
    } catch (const Json::exception& error) {
        return transportFailure(error.what());
    }

    net::HttpRequest http;
    http.method = "POST";
    http.url = url;
    // Anthropic takes the key in its own header, OpenAI as a bearer token.
    http.headers.push_back(anthropic ? "x-api-key: " + key : "Authorization: Bearer " + key);
    if (anthropic) {
        http.headers.emplace_back("anthropic-version: 2023-06-01");
    }
    http.headers.emplace_back("Content-Type: application/json");
    http.body = std::move(body);
    // A non-positive, NaN or infinite timeout falls back to 60 s, and the limit is one day. For
    // example, 2.5 becomes 2500 ms.
    const double seconds = request.timeout > 0 && std::isfinite(request.timeout) ? request.timeout : 60.0;
    http.timeout = std::chrono::milliseconds(static_cast<long long>(std::min(seconds, 86400.0) * 1000));
    // The key goes only where the user's request goes: no redirects.
    http.maxRedirects = 0;
    http.maxBody = answerLimit;
    // An oversized body is cut rather than failing the request; cut JSON usually fails to parse
    // below and becomes an empty object.
    http.overflow = net::HttpRequest::Overflow::cut;
    // This is null for send(), so that path cannot be cancelled.
    http.cancelled = cancelled;

    net::HttpResult exchange = net::perform(http);
    // The header lines held the key.
    for (std::string& line : http.headers) {
        std::fill(line.begin(), line.end(), '\0');
    }
    if (!exchange) {
        if (exchange.error().cause == net::HttpFailure::Cause::timedOut) {
            return transportFailure("the request timed out");
        }
        return transportFailure(exchange.error().text);
    }

    const long status = exchange.value().status;
    // Parsing without exceptions gives a discarded value on bad JSON. Any non-object is replaced
    // so the find() calls below stay valid.
    Json answer = Json::parse(exchange.value().body, nullptr, false);
    if (!answer.is_object()) {
        answer = Json::object();
    }

    // For a non-2xx reply, the provider's error.message is used when present; the status is kept
    // for message().
    if (status < 200 || status > 299) {
        AIFailure failure;
        failure.kind = AIFailure::Kind::http;
        failure.status = status;
        if (const auto error = answer.find("error"); error != answer.end() && error->is_object()) {
            if (const auto message = error->find("message"); message != error->end() && message->is_string()) {
                failure.text = message->get<std::string>();
            }
        }
        return failure;
    }

    std::string text;
    // For Anthropic, the text of every block in the content array is joined; blocks without a
    // string "text" are skipped.
    if (anthropic) {
        if (const auto content = answer.find("content"); content != answer.end() && content->is_array()) {
            for (const auto& block : *content) {
                if (block.is_object()) {
                    if (const auto part = block.find("text"); part != block.end() && part->is_string()) {
                        text += part->get<std::string>();
                    }
                }
            }
        }
    } else if (const auto choices = answer.find("choices");
               choices != answer.end() && choices->is_array() && !choices->empty() && choices->front().is_object()) {
        const Json& first = choices->front();
        if (const auto message = first.find("message"); message != first.end() && message->is_object()) {
            if (const auto content = message->find("content"); content != message->end() && content->is_string()) {
                text = content->get<std::string>();
            }
        }
    }
    // An unexpected reply shape gives an empty string; run() turns that into emptyAnswer, while
    // send() returns it unchanged.
    return text;
}

} // namespace

std::string AIFailure::message() const
{
    switch (kind) {
    case Kind::noKey:
        return provider == Provider::anthropic ? "no Anthropic API key yet (Settings › Scripts & AI)"
                                               : "no OpenAI API key yet (Settings › Scripts & AI)";
    case Kind::http:
        if (!text.empty()) {
            return text;
        }
        // A 401 gets its own wording only when the provider sent no message.
        if (status == 401) {
            return "the API key was refused";
        }
        return "the provider answered " + std::to_string(status);
    case Kind::transport:
        return text;
    case Kind::emptyAnswer:
        return "the model answered with nothing";
    }
    // This is reached only for a kind outside the enum.
    return {};
}

AIClient::AIClient(ProviderKeys& keys, core::Scheduler& scheduler, AIEndpoints endpoints)
    : m_keys(keys)
    , m_scheduler(scheduler)
    , m_endpoints(std::move(endpoints))
{
}

AIClient::~AIClient()
{
    // Stopping joins every worker, so none outlives the references its lambda holds to the
    // scheduler and the flag.
    stop();
}

void AIClient::stop()
{
    // Requests on their way stop at their transfer's next progress check.
    m_cancelled = true;
    m_workers.joinAll();
}

AIResult AIClient::send(const Endpoints& endpoints, const core::AIRequest& request, const std::string& instruction,
                        const std::string& key)
{
    return sendRequest(endpoints, request, instruction, key, nullptr);
}

void AIClient::run(const core::AIRequest& request, const std::string& instruction, Completion done)
{
    const std::optional<std::string> key = m_keys.read(request.provider);
    // A missing or empty key fails at once, calling done before run returns and starting no
    // worker.
    if (!key || key->empty()) {
        AIFailure failure;
        failure.kind = AIFailure::Kind::noKey;
        failure.provider = request.provider;
        done(failure);
        return;
    }
    // After stop(), new runs fail at once instead of starting workers that would be cancelled.
    if (m_cancelled) {
        done(transportFailure("the request was cancelled"));
        return;
    }

    // The count rises before the publish, so listeners see the request as running.
    ++m_running;
    changed.publish();
    // Made here, on the GUI thread, where the guard is checked and revoked.
    auto finish = m_guard.wrap([this, done = std::move(done)](AIResult result) {
        // After stop(), m_running is not decremented and done is never called.
        if (m_cancelled) {
            return; // stopped at quit: nobody waits for the answer
        }
        --m_running;
        if (result.ok()) {
            // An empty success becomes an emptyAnswer failure; m_lastError keeps its earlier
            // value.
            if (result.value().empty()) {
                AIFailure failure;
                failure.kind = AIFailure::Kind::emptyAnswer;
                changed.publish();
                done(failure);
                return;
            }
            m_lastError.reset();
        } else {
            // The message is kept for display until the next non-empty success clears it.
            m_lastError = result.error().message();
        }
        changed.publish();
        done(std::move(result));
    });
    // The endpoints, request, instruction and key are copied into the worker; only the scheduler
    // and the cancel flag are shared by reference.
    m_workers.start([&scheduler = m_scheduler, &cancelled = m_cancelled, endpoints = m_endpoints, request, instruction,
                     key = *key, finish = std::move(finish)]() mutable {
        // The request runs on the worker thread, and the result is handed to the scheduler, which
        // calls finish.
        auto result = std::make_shared<AIResult>(sendRequest(endpoints, request, instruction, key, &cancelled));
        // The worker's copy of the key is zeroed once the request is over.
        std::fill(key.begin(), key.end(), '\0');
        scheduler.post([finish = std::move(finish), result]() mutable { finish(std::move(*result)); });
    });
}

} // namespace typlark::app
