// SPDX-License-Identifier: GPL-3.0-or-later
// Jobs beyond the limit wait for a free thread instead of starting one; the
// join still covers the waiting ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/WorkerThreads.h"

using namespace typlark::core;
using namespace std::chrono_literals;

namespace {

// Jobs that hold their thread until released, counting how many run at once.
struct JobGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    int inside = 0;
    int most = 0;
    int done = 0;

    void job()
    {
        std::unique_lock lock(mutex);
        ++inside;
        most = std::max(most, inside);
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
        --inside;
        ++done;
    }
    bool waitInside(int count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, [&] { return inside == count; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

} // namespace

TEST(WorkerThreads, JobsBeyondTheLimitWaitAndTheJoinCoversThem)
{
    JobGate gate;
    WorkerThreads workers(2);
    for (int i = 0; i < 5; ++i) {
        workers.start([&] { gate.job(); });
    }
    ASSERT_TRUE(gate.waitInside(2)) << "both threads take a job while others wait";
    EXPECT_EQ(workers.running(), 5u) << "queued jobs count as not finished";
    gate.release();
    workers.joinAll();
    EXPECT_EQ(gate.done, 5);
    EXPECT_EQ(gate.most, 2);
    EXPECT_EQ(workers.running(), 0u);

    // Threads that ended are replaced: the next jobs still run side by side.
    JobGate again;
    workers.start([&] { again.job(); });
    workers.start([&] { again.job(); });
    ASSERT_TRUE(again.waitInside(2)) << "two jobs that live long each get a thread of their own";
    again.release();
}
