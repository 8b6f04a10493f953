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
#include "core/LifetimeGuard.h"
#include "core/Result.h"
#include "core/Scheduler.h"
#include "core/Signal.h"
#include "core/WorkerThreads.h"

namespace typlark::app {

class ProviderKeys;

// What went wrong with an AI request; message() is the short lower-case
// sentence the pipeline logs after "AI: ".
struct AIFailure {
    enum class Kind { noKey, http, transport, emptyAnswer };
    Kind kind = Kind::transport;
    core::AIRequest::Provider provider = core::AIRequest::Provider::anthropic; // noKey
    long status = 0; // http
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
// hands back the answer text. Each request runs on a worker thread (net::perform)
// that the client owns; the answer comes back on the GUI thread through the
// scheduler's post(). stop() (and the destructor) cancels the requests still
// on their way and joins their threads, so none outlives the client. The key
// is never logged or shown.
class AIClient {
public:
    using Completion = std::function<void(AIResult)>;

    using Endpoints = AIEndpoints;

    AIClient(ProviderKeys& keys, core::Scheduler& scheduler, AIEndpoints endpoints = AIEndpoints());
    ~AIClient();
    AIClient(const AIClient&) = delete;
    AIClient& operator=(const AIClient&) = delete;

    // Sends `instruction` (already rendered) with the request's provider,
    // model, token limit and time limit. `done` runs on the GUI thread,
    // unless the client is stopped first.
    void run(const core::AIRequest& request, const std::string& instruction, Completion done);
    // At quit: cancels what is on its way and waits for the workers; answers
    // not yet delivered are dropped. Later runs are refused as cancelled.
    void stop();

    // The description of the last failed request that got as far as sending;
    // cleared by the next non-empty answer.
    const std::optional<std::string>& lastError() const { return m_lastError; }
    bool running() const { return m_running > 0; }
    // After running() or lastError() changed.
    core::Signal<> changed;

    // One request, synchronously, on the calling thread (the worker's body).
    static AIResult send(const Endpoints& endpoints, const core::AIRequest& request, const std::string& instruction,
                         const std::string& key);

private:
    ProviderKeys& m_keys;
    core::Scheduler& m_scheduler;
    Endpoints m_endpoints;
    std::optional<std::string> m_lastError;
    int m_running = 0;
    std::atomic<bool> m_cancelled{false};
    core::LifetimeGuard m_guard;
    // Last member: its threads are joined before anything they read goes.
    core::WorkerThreads m_workers;
};

} // namespace typlark::app
