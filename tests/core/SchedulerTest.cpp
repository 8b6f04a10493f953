// SPDX-License-Identifier: GPL-3.0-or-later
// Posting back to the owning thread is the one way worker threads hand
// results over: post() must take tasks from any number of threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/LifetimeGuard.h"
#include "core/ManualScheduler.h"

using namespace typlark::core;

TEST(ManualScheduler, PostTakesTasksFromEightThreadsAtOnce)
{
    ManualClock clock;
    ManualScheduler scheduler(clock);
    constexpr int threads = 8;
    constexpr int perThread = 2000;
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    int ran = 0; // touched only by the owning thread, inside runPending()
    std::vector<int> lastSeen(threads, -1);
    bool inOrder = true;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            for (int i = 0; i < perThread; ++i) {
                scheduler.post([&, t, i] {
                    ++ran;
                    // Tasks from one thread keep the order they were posted in.
                    inOrder = inOrder && lastSeen[t] == i - 1;
                    lastSeen[t] = i;
                });
            }
        });
    }
    go = true;
    // The owner keeps running what has arrived while the others post.
    while (ran < threads * perThread) {
        scheduler.runPending();
        std::this_thread::yield();
    }
    for (auto& worker : workers) {
        worker.join();
    }
    scheduler.runPending();
    EXPECT_EQ(ran, threads * perThread);
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST(LifetimeGuard, WrappedWorkRunsOnlyWhileItsOwnerLives)
{
    ManualClock clock;
    ManualScheduler scheduler(clock);
    int ran = 0;
    {
        LifetimeGuard guard;
        scheduler.post(guard.wrap([&] { ++ran; }));
        scheduler.runPending();
        scheduler.post(guard.wrap([&] { ++ran; }));
    }
    scheduler.runPending(); // the owner is gone: nothing runs
    EXPECT_EQ(ran, 1);

    LifetimeGuard revoked;
    const auto token = revoked.token();
    auto call = revoked.wrap([&](int by) { ran += by; });
    call(10);
    revoked.revoke();
    call(100);
    EXPECT_EQ(ran, 11);
    EXPECT_FALSE(token.alive());
}

// A listener thread keeps posting wrapped work while the owner quits; under
// ThreadSanitizer (scripts/sanitize.sh) the unguarded pointer was a race.
TEST(LifetimeGuard, TokensTakenOnOtherThreadsWhileTheOwnerRevokes)
{
    for (int round = 0; round < 50; ++round) {
        LifetimeGuard guard;
        std::atomic<bool> stop{false};
        std::atomic<int> aliveAfterRevoke{0};
        std::atomic<bool> revoked{false};
        std::vector<std::thread> posters;
        for (int i = 0; i < 4; ++i) {
            posters.emplace_back([&] {
                while (!stop.load()) {
                    const bool before = revoked.load();
                    if (guard.token().alive() && before) {
                        ++aliveAfterRevoke;
                    }
                }
            });
        }
        std::this_thread::yield();
        guard.revoke();
        revoked.store(true);
        stop.store(true);
        for (auto& poster : posters) {
            poster.join();
        }
        EXPECT_EQ(aliveAfterRevoke.load(), 0);
        EXPECT_FALSE(guard.alive());
    }
}
