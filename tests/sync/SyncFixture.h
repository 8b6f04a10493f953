// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "SnippetBuilder.h"
#include "core/ManualScheduler.h"
#include "core/SampleLibrary.h"
#include "core/SerialQueue.h"
#include "core/SnippetStore.h"
#include "core/StoreTempDir.h"
#include "sync/MainThread.h"
#include "sync/SyncContext.h"
#include "sync/SyncWorkers.h"

namespace typlark::test {

using namespace std::chrono_literals;

// 2025-03-14T09:26:53Z
inline const core::Date kT0 = core::Date{} + std::chrono::seconds(1'741'944'413);

inline core::Snippet snippet(std::string abbreviation, std::string content = "text",
                             core::Date modified = kT0 - std::chrono::hours(24))
{
    return test::SnippetBuilder(std::move(abbreviation), std::move(content))
        .created(kT0 - std::chrono::hours(48))
        .modified(modified);
}

inline core::SnippetGroup group(std::string name, std::vector<core::Snippet> snippets = {})
{
    core::SnippetGroup g;
    g.id = core::Uuid::random();
    g.name = std::move(name);
    g.order = 1;
    g.createdAt = kT0 - std::chrono::hours(48);
    g.modifiedAt = kT0 - std::chrono::hours(24);
    g.snippets = std::move(snippets);
    return g;
}

// Runs what workers hand back to the scheduler, without moving its clock,
// until the condition holds (the workers are real threads) or the deadline
// passes.
inline bool runPendingUntil(core::ManualScheduler& scheduler, const std::function<bool()>& done,
                            std::chrono::seconds deadline)
{
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < until) {
        scheduler.runPending();
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

// Forwards to a manual scheduler and counts the tasks it runs, so pump()
// can tell when everything has settled.
class CountingScheduler final : public core::Scheduler {
public:
    explicit CountingScheduler(core::ManualScheduler& inner)
        : m_inner(inner)
    {
    }
    void post(Task task) override
    {
        m_inner.post([this, task = std::move(task)] {
            ++ran;
            task();
        });
    }
    core::TaskHandle schedule(std::chrono::milliseconds delay, Task task) override
    {
        return m_inner.schedule(delay, [this, task = std::move(task)] {
            ++ran;
            task();
        });
    }
    std::size_t ran = 0;

private:
    core::ManualScheduler& m_inner;
};

// One simulated computer: a library in its own folder with a store driven
// by the shared manual clock.
struct Machine {
    Machine(core::Scheduler& scheduler, const core::Clock& clock)
        : store(core::StoreLayout(root.path()), 500ms, scheduler, clock)
    {
        EXPECT_TRUE(store.load());
    }
    std::filesystem::path stateDirectory() const { return root.path() / "sync"; }
    std::filesystem::path conflictsDirectory() const { return root.path() / "sync" / "conflicts"; }

    TempDir root;
    core::SnippetStore store;
};

class SyncTest : public ::testing::Test {
protected:
    SyncTest()
        : manual(clock)
        , scheduler(manual)
        , main(std::make_shared<sync::MainThread>(scheduler))
    {
        clock.set(kT0);
    }
    ~SyncTest() override { main->close(); }

    sync::SyncContext context() { return {main, &clock, &samples, &workers}; }

    // Runs queued engine work and main-thread tasks that are due until
    // nothing moves.
    void pump()
    {
        for (int round = 0; round < 10'000; ++round) {
            std::size_t moved = 0;
            for (auto* queue : queues) {
                moved += queue->drain();
            }
            const std::size_t before = scheduler.ran;
            manual.runPending();
            moved += scheduler.ran - before;
            if (moved == 0) {
                return;
            }
        }
        ADD_FAILURE() << "the queues never settled";
    }
    // Lets the store's save debounce run, then settles.
    void settle()
    {
        pump();
        manual.advance(600ms);
        pump();
    }

    // First, so it goes last: after the engines of the tests and whatever
    // main->close() let go.
    sync::SyncWorkers workers;
    core::ManualClock clock;
    core::ManualScheduler manual;
    CountingScheduler scheduler;
    std::shared_ptr<sync::MainThread> main;
    core::SampleLibrary samples;
    std::vector<core::SerialQueue*> queues;
};

} // namespace typlark::test
