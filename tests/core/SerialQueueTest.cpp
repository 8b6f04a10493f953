// SPDX-License-Identifier: GPL-3.0-or-later
// A queue's tasks may hold the queue's owner, so the owner can go on the
// queue's own thread; nothing there may wait for itself, and the host must
// still be able to join every queue's thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "core/SerialQueue.h"
#include "core/WorkerThreads.h"

using namespace typlark::core;
using namespace std::chrono_literals;

namespace {

// What engines are: an object that owns its queue and is kept alive by the
// tasks on it.
struct Owner {
    Owner(WorkerThreads& host, std::thread::id& destroyedOn)
        : queue(host)
        , destroyedOn(destroyedOn)
    {
    }
    ~Owner() { destroyedOn = std::this_thread::get_id(); }
    SerialQueue queue;
    std::thread::id& destroyedOn;
};

} // namespace

TEST(SerialQueue, AnOwnerReleasedByItsOwnTaskEndsTheJobAndTheHostJoins)
{
    WorkerThreads host;
    std::promise<void> released;
    std::thread::id taskThread;
    std::thread::id destroyedOn;
    std::atomic<bool> queuedAfterRan{false};
    auto owner = std::make_shared<Owner>(host, destroyedOn);
    owner->queue.enqueue([owner, wait = released.get_future().share(), &taskThread]() mutable {
        taskThread = std::this_thread::get_id();
        wait.wait();
        // Returning lets go of the last owner, here on the queue's thread.
    });
    owner->queue.enqueue([&] { queuedAfterRan = true; });
    owner.reset();
    released.set_value();

    host.joinAll(); // hangs when the job never ends
    EXPECT_EQ(destroyedOn, taskThread);
    EXPECT_TRUE(queuedAfterRan) << "what was queued still runs";
    EXPECT_EQ(host.running(), 0u);
}

TEST(SerialQueue, DestroyedElsewhereItWaitsForTheRunningTaskAndDropsLatePosts)
{
    WorkerThreads host;
    std::promise<void> started;
    std::atomic<bool> finished{false};
    std::atomic<bool> queuedAfterRan{false};
    std::function<void(SerialQueue::Task)> post;
    {
        SerialQueue queue(host);
        post = queue.poster();
        queue.enqueue([&] {
            started.set_value();
            std::this_thread::sleep_for(50ms);
            finished = true;
        });
        queue.enqueue([&] { queuedAfterRan = true; });
        started.get_future().wait();
    }
    EXPECT_TRUE(finished) << "the destructor returned while a task ran";
    EXPECT_TRUE(queuedAfterRan);

    // A post after the queue has gone neither runs nor keeps what it holds.
    auto held = std::make_shared<int>(0);
    std::atomic<bool> lateRan{false};
    post([held, &lateRan] { lateRan = true; });
    host.joinAll();
    EXPECT_FALSE(lateRan);
    EXPECT_EQ(held.use_count(), 1);
}
