// SPDX-License-Identifier: GPL-3.0-or-later
#include <atomic>
#include <chrono>
#include <deque>
#include <thread>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "FakeHttpTransport.h"
#include "SyncFixture.h"
#include "core/ManualScheduler.h"
#include "sync/couch/CloudSyncEngine.h"

namespace typlark::sync::couch {
namespace {

using namespace std::chrono_literals;
using test::answer;
using test::FakeHttpTransport;

// The engine on a hand-driven clock: its timers (the send delay, the retry
// backoff) move only when the test advances the clock; its requests run on
// the engine's own workers against answers the test queues.
class EngineClock : public ::testing::Test {
protected:
    void SetUp() override
    {
        transport = std::make_shared<FakeHttpTransport>([this](const HttpRequest& request) {
            std::lock_guard lock(mutex);
            if (request.url.find("/_changes") != std::string::npos) {
                ++fetches;
                return CloudResult<HttpResponse>(answer(200, R"({"results":[],"last_seq":"1"})"));
            }
            ++saves;
            if (saveAnswers.empty()) {
                return CloudResult<HttpResponse>(answer(201, R"([{"ok":true,"id":"A","rev":"1-a"}])"));
            }
            auto next = std::move(saveAnswers.front());
            saveAnswers.pop_front();
            return next;
        });
        EngineState state;
        state.database = "typlark-library";
        CloudSyncEngine::Options options;
        options.automatic = true;
        engine = CloudSyncEngine::make("http://127.0.0.1:5984", transport, state, main, workers, options);
        CloudSyncEngine::Delegate delegate;
        delegate.nextBatch = [](const std::vector<PendingChange>& candidates) {
            CloudSyncEngine::Batch batch;
            for (const auto& change : candidates) {
                CouchDocument doc;
                doc.id = change.id;
                batch.documents.push_back(doc);
                batch.changes.push_back(change);
            }
            return batch;
        };
        // As the library sync does: what failed for a passing reason is
        // queued again.
        delegate.sent = [this](const CloudSyncEngine::SentChanges& sent) {
            sentSaved += sent.saved.size();
            for (const auto& [id, error] : sent.failedSaves) {
                if (error.retryable()) {
                    engine->addPending({{PendingChange::Kind::save, id}});
                }
            }
        };
        engine->setDelegate(delegate);
    }

    void TearDown() override
    {
        bool stopped = false;
        engine->cancelOperations([&] { stopped = true; });
        EXPECT_TRUE(settle([&] { return stopped; }));
        main->close();
    }

    int count(const int& n)
    {
        std::lock_guard lock(mutex);
        return n;
    }

    // Runs what the workers hand back, without moving the clock, until the
    // condition holds (the workers are real threads).
    bool settle(const std::function<bool()>& done) { return typlark::test::runPendingUntil(scheduler, done, 60s); }

    // The engine is idle once nothing is in flight or posted back; give the
    // workers a moment to show anything unexpected.
    void quiet()
    {
        std::this_thread::sleep_for(50ms);
        scheduler.runPending();
    }

    SyncWorkers workers;
    std::mutex mutex;
    std::deque<CloudResult<HttpResponse>> saveAnswers;
    int saves = 0;
    int fetches = 0;
    std::size_t sentSaved = 0;
    core::ManualClock clock;
    core::ManualScheduler scheduler{clock};
    std::shared_ptr<MainThread> main = std::make_shared<MainThread>(scheduler);
    std::shared_ptr<FakeHttpTransport> transport;
    std::shared_ptr<CloudSyncEngine> engine;
};

// At quit the main thread runs no more: a completion still waiting for the
// round's end, holding the engine as its owner's do, must not keep it
// alive once the workers have ended.
TEST(CloudSyncEngineQuit, CompletionsStillWaitingAreLetGoAtTheWorkersEnd)
{
    core::ManualClock clock;
    core::ManualScheduler scheduler{clock};
    auto main = std::make_shared<MainThread>(scheduler);
    std::weak_ptr<CloudSyncEngine> weak;
    {
        SyncWorkers workers;
        auto transport = std::make_shared<FakeHttpTransport>([](const HttpRequest&) {
            return CloudResult<HttpResponse>(answer(200, R"({"results":[],"last_seq":"1"})"));
        });
        EngineState state;
        state.database = "typlark-library";
        CloudSyncEngine::Options options;
        options.automatic = false;
        auto engine = CloudSyncEngine::make("http://127.0.0.1:5984", transport, state, main, workers, options);
        weak = engine;
        engine->fetchChanges([engine](std::optional<CloudError>) {});
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (scheduler.pendingCount() == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(2ms);
        }
        ASSERT_GT(scheduler.pendingCount(), 0u) << "the fetch never answered";
        main->close();
        workers.end();
        engine.reset();
    }
    EXPECT_TRUE(weak.expired());
}

HttpResponse withRetryAfter(long status, std::chrono::seconds after)
{
    HttpResponse response = answer(status, R"({"error":"busy"})");
    response.retryAfter = after;
    return response;
}

TEST_F(EngineClock, SendsASecondAfterTheLastQueuedChange)
{
    engine->addPending({{PendingChange::Kind::save, "A"}});
    scheduler.advance(600ms);
    engine->addPending({{PendingChange::Kind::save, "B"}}); // starts the second again
    scheduler.advance(999ms);
    quiet();
    EXPECT_EQ(count(saves), 0);
    scheduler.advance(1ms);
    ASSERT_TRUE(settle([&] { return count(saves) == 1; }));
    std::lock_guard lock(mutex);
    const std::string& body = transport->requests.back().body;
    EXPECT_NE(body.find("\"A\""), std::string::npos) << "both in one batch: " << body;
    EXPECT_NE(body.find("\"B\""), std::string::npos) << body;
}

// A failure that may pass is tried again (a fetch, then the send) after
// Retry-After when the server gives one, else after a backoff from 2 s that
// doubles with each failure in a row up to 5 min, however the fetches in
// between go; a send that gets through starts it over. A refusal that
// waiting will not change is not retried.
TEST_F(EngineClock, RetriesAfterRetryAfterOrADoublingBackoff)
{
    struct Step {
        const char* what;
        CloudResult<HttpResponse> answer;
        bool queueFirst = false; // a change is queued and its second waited out first
        std::optional<std::chrono::milliseconds> retry = std::nullopt;
    };
    const std::vector<Step> steps = {
        {"503 with Retry-After", withRetryAfter(503, 7s), true, 7000ms},
        {"429 without it: the backoff's second step", answer(429, R"({"error":"too_many_requests"})"), false, 4000ms},
        {"network failure", CloudError::network(CURLE_RECV_ERROR, "Connection reset by peer"), false, 8000ms},
        {"503 without Retry-After", answer(503, R"({"error":"unavailable"})"), false, 16000ms},
        {"a success", answer(201, R"([{"ok":true,"id":"A","rev":"1-a"}])")},
        {"429 after a success: from 2 s again", answer(429, "{}"), true, 2000ms},
        {"401 is not retried", answer(401, R"({"error":"unauthorized"})")},
    };
    {
        std::lock_guard lock(mutex);
        for (const auto& step : steps) {
            saveAnswers.push_back(step.answer);
        }
    }
    int n = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.queueFirst) {
            engine->addPending({{PendingChange::Kind::save, "A"}});
            scheduler.advance(1000ms);
        }
        ++n;
        ASSERT_TRUE(settle([&] { return count(saves) == n; }));
        quiet();
        const int fetchesBefore = count(fetches);
        if (!step.retry) {
            scheduler.advance(10min);
            quiet();
            EXPECT_EQ(count(saves), n) << "nothing sent again";
            EXPECT_EQ(count(fetches), fetchesBefore);
            continue;
        }
        scheduler.advance(*step.retry - 1ms);
        quiet();
        EXPECT_EQ(count(fetches), fetchesBefore) << "not yet";
        EXPECT_EQ(count(saves), n);
        scheduler.advance(1ms);
        ASSERT_TRUE(settle([&] { return count(fetches) == fetchesBefore + 1; })) << "a fetch first";
    }
}

TEST_F(EngineClock, TheBackoffStopsAtFiveMinutes)
{
    for (int i = 0; i < 12; ++i) {
        std::lock_guard lock(mutex);
        saveAnswers.push_back(answer(503, "{}"));
    }
    engine->addPending({{PendingChange::Kind::save, "A"}});
    scheduler.advance(1000ms);
    std::chrono::milliseconds wait = 2000ms;
    for (int failure = 1; failure <= 10; ++failure) {
        SCOPED_TRACE(failure);
        ASSERT_TRUE(settle([&] { return count(saves) == failure; }));
        quiet();
        scheduler.advance(wait - 1ms);
        quiet();
        ASSERT_EQ(count(saves), failure);
        scheduler.advance(1ms);
        wait = std::min<std::chrono::milliseconds>(wait * 2, 300000ms);
    }
    EXPECT_EQ(wait, 300000ms);
}

} // namespace
} // namespace typlark::sync::couch
