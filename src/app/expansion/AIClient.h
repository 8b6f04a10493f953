// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/AIRequest.h"
#include "core/Result.h"

namespace typlark::app {

class ProviderKeys;

// What went wrong with an AI request; message() is the short lower-case
// sentence the pipeline logs after "AI: ".
struct AIFailure {
    enum class Kind { noKey, http, transport, emptyAnswer };
    Kind kind = Kind::transport;
    core::AIRequest::Provider provider = core::AIRequest::Provider::anthropic; // noKey
    long status = 0;                                                            // http
    std::string text; // http: the provider's message; transport: the description

    std::string message() const;
    bool operator==(const AIFailure&) const = default;
};

using AIResult = core::Result<std::string, AIFailure>;

// The providers' API hosts; overridable for a loopback server in tests.
struct AIEndpoints {
    std::string anthropic = "https://api.anthropic.com";
    std::string openai = "https://api.openai.com";
};

// Sends an AI snippet's instruction to the provider with the user's key and
// hands back the answer text. The request runs on a worker thread (libcurl);
// the answer comes back on the GUI thread through `postToMain`. The key is
// never logged or shown.
class AIClient {
public:
    using PostToMain = std::function<void(std::function<void()>)>;
    using Completion = std::function<void(AIResult)>;

    using Endpoints = AIEndpoints;

    // `postToMain` must be callable from any thread; empty: queued to the Qt
    // application object.
    AIClient(ProviderKeys& keys, AIEndpoints endpoints = AIEndpoints(), PostToMain postToMain = {});
    ~AIClient();
    AIClient(const AIClient&) = delete;
    AIClient& operator=(const AIClient&) = delete;

    // Sends `instruction` (already rendered) with the request's provider,
    // model, token limit and time limit. `done` runs on the GUI thread.
    void run(const core::AIRequest& request, const std::string& instruction, Completion done);

    // The description of the last failed request that got as far as sending;
    // cleared by the next non-empty answer.
    const std::optional<std::string>& lastError() const { return m_lastError; }
    bool running() const { return m_running > 0; }
    std::function<void()> onChange;

    // One request, synchronously, on the calling thread (the worker's body).
    static AIResult send(const Endpoints& endpoints, const core::AIRequest& request, const std::string& instruction,
                         const std::string& key);

private:
    struct Shared;

    ProviderKeys& m_keys;
    Endpoints m_endpoints;
    PostToMain m_postToMain;
    std::optional<std::string> m_lastError;
    int m_running = 0;
    std::shared_ptr<Shared> m_shared;
};

} // namespace typlark::app
