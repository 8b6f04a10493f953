// SPDX-License-Identifier: GPL-3.0-or-later
// At quit the event loop has ended when the sync controller goes: nothing
// it leaves behind may keep an engine's queue open (a completion waiting
// for the loop) or a worker busy (a request to a server that does not
// answer), or the join of the engines' threads never returns.
// The store first: its signal type has a member Qt's keywords would hide.
#include "core/SnippetStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/sync/SyncController.h"
#include "core/FlightRecorder.h"
#include "core/ManualScheduler.h"
#include "core/StoreTempDir.h"
#include "sync/SyncFixture.h"
#include "sync/couch/HttpTransport.h"

using namespace typlark;
using namespace std::chrono_literals;
using Mode = core::SyncSettings::Mode;
using sync::couch::CloudError;
using sync::couch::CloudResult;
using sync::couch::HttpRequest;
using sync::couch::HttpResponse;

namespace {

// A CouchDB server that answers the account check (when told to) and keeps
// every other request waiting until it is cancelled; after a minute it gives
// up, so that a request nobody cancels fails the test instead of hanging it.
class SilentServer final : public sync::couch::HttpTransport {
public:
    explicit SilentServer(bool answersSession)
        : m_answersSession(answersSession)
    {
    }

    CloudResult<HttpResponse> perform(const HttpRequest& request, const std::atomic<bool>& cancelled) override
    {
        if (m_answersSession && request.url.find("/_session") != std::string::npos) {
            HttpResponse session;
            session.status = 200;
            session.body = R"({"ok":true,"userCtx":{"name":null,"roles":["_admin"]}})";
            return session;
        }
        ++m_waiting;
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (!cancelled.load() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(5ms);
        }
        if (cancelled.load()) {
            return CloudError::cancel();
        }
        return CloudError::network(28, "Timeout was reached");
    }

    bool waiting() const { return m_waiting.load() > 0; }

private:
    const bool m_answersSession;
    std::atomic<int> m_waiting{0};
};

struct QuitCase {
    const char* name;
    // Brings the controller to the moment of quitting; false when it never
    // got there.
    std::function<bool(app::SyncController&, core::ManualScheduler&, SilentServer&)> before;
};

} // namespace

TEST(SyncQuit, TheControllerGoesAtOnceWhateverSyncWasDoing)
{
    const auto until = [](core::ManualScheduler& scheduler, const std::function<bool()>& done) {
        return test::runPendingUntil(scheduler, done, 30s);
    };
    test::TempDir folder;
    const QuitCase cases[] = {
        {"folder sync stopped, its completion waiting for the loop",
         [&](app::SyncController& controller, core::ManualScheduler& scheduler, SilentServer&) {
             controller.choose(folder.path());
             if (!until(scheduler, [&] { return controller.active() != nullptr; })) {
                 return false;
             }
             const auto before = scheduler.pendingCount();
             controller.stop();
             // The completion holds the engine; the loop will not run it.
             const auto deadline = std::chrono::steady_clock::now() + 30s;
             while (scheduler.pendingCount() == before && std::chrono::steady_clock::now() < deadline) {
                 std::this_thread::sleep_for(2ms);
             }
             return scheduler.pendingCount() > before;
         }},
        {"a CouchDB account check under way",
         [&](app::SyncController& controller, core::ManualScheduler& scheduler, SilentServer& server) {
             controller.apply();
             return until(scheduler, [&] { return server.waiting(); });
         }},
        {"a CouchDB engine's first round under way, not yet running",
         [&](app::SyncController& controller, core::ManualScheduler& scheduler, SilentServer& server) {
             controller.apply();
             return until(scheduler, [&] { return server.waiting(); }) && controller.active() == nullptr;
         }},
        {"a readiness check under way",
         [&](app::SyncController& controller, core::ManualScheduler& scheduler, SilentServer& server) {
             controller.checkCouchAccount("http://127.0.0.1:1", "", std::string("pw"), "Library",
                                          [](std::string, bool) {});
             return until(scheduler, [&] { return server.waiting(); });
         }},
    };
    for (const auto& quitCase : cases) {
        SCOPED_TRACE(quitCase.name);
        test::TempDir root;
        core::ManualClock clock;
        core::ManualScheduler scheduler(clock);
        core::SampleLibrary samples;
        core::SnippetStore store(core::StoreLayout(root.path()), 500ms, scheduler, clock);
        ASSERT_TRUE(store.load());
        core::FlightRecorder recorder(core::StoreLayout(root.path()), 1'000'000, 1);
        const bool firstRound = std::string(quitCase.name).find("first round") != std::string::npos;
        const auto server = std::make_shared<SilentServer>(firstRound);
        store.editSettings([](core::Settings& s) {
            s.sync.mode = Mode::couchDB;
            s.sync.couchServer = "http://127.0.0.1:1";
        });
        auto controller = std::make_unique<app::SyncController>(
            app::SyncController::Dependencies{store, recorder, scheduler, clock, samples, {}, {}, {}});
        controller->setTransportFactory([server](const sync::couch::CouchAccount&) { return server; });

        ASSERT_TRUE(quitCase.before(*controller, scheduler, *server));
        controller->stop();
        const auto quitting = std::chrono::steady_clock::now();
        controller.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - quitting, 10s);
    }
}
