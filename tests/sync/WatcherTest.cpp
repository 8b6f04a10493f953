// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "SyncFixture.h"
#include "core/Document.h"
#include "sync/DirectoryWatcher.h"
#include "sync/FolderSyncEngine.h"
#include "sync/WatchSchedule.h"

using namespace typlark;
using namespace typlark::test;
namespace fs = std::filesystem;
using Steady = sync::WatchSchedule::Clock;

namespace {

// A main thread for real worker threads: posts queue up under a lock and run
// when the test thread waits.
class ThreadedMain final : public core::Scheduler {
public:
    // The task is queued under the lock and waiters are notified after the lock is released, so
    // waitFor wakes whichever worker thread posts.
    void post(Task task) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_wake.notify_all();
    }
    // The delay is ignored: the task is queued like a post and runs on the next waitFor, and a
    // default handle is returned.
    core::TaskHandle schedule(std::chrono::milliseconds, Task task) override
    {
        post(std::move(task));
        return {};
    }
    // Runs posted tasks until the condition holds; false at the deadline.
    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s)
    {
        const auto deadline = Steady::now() + limit;
        while (!condition()) {
            std::unique_lock lock(m_mutex);
            // The predicate-form wait_until returns false only when the deadline passes with the
            // queue still empty; the condition then gets one last check.
            if (!m_wake.wait_until(lock, deadline, [&] { return !m_tasks.empty(); })) {
                return condition();
            }
            auto task = std::move(m_tasks.front());
            m_tasks.pop_front();
            // The lock is released before the task runs, so the task can post again without
            // deadlocking on the non-recursive mutex and workers are not blocked meanwhile.
            lock.unlock();
            task();
        }
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_tasks;
};

} // namespace

// Ten events arrive 30 ms apart, up to 300 ms. due() stays false throughout the burst and fires
// once, at 300 + 500 = 800 ms. The next poll tick is then counted 60 s from that firing.
TEST(WatchSchedule, ABurstGivesOneCallHalfASecondAfterItsLastEvent)
{
    sync::WatchSchedule schedule(500ms, 60s);
    const Steady::time_point start{};
    schedule.begin(start);
    auto now = start;
    int calls = 0;
    Steady::time_point lastEvent;
    for (int i = 0; i < 10; ++i) {
        now += 30ms; // ten events within 0.3 s
        schedule.event(now);
        lastEvent = now;
        calls += schedule.due(now);
    }
    // Step through time the way the watcher's loop sleeps.
    std::vector<Steady::time_point> fired;
    while (now < start + 59s) {
        // Taking at least 1 ms keeps the loop moving even when wait() returns zero.
        now += std::max(schedule.wait(now), std::chrono::milliseconds(1));
        // The loop stops short of 59 s, so the poll tick due at 60 s is not recorded in `fired`.
        if (now >= start + 59s) {
            break;
        }
        if (schedule.due(now)) {
            fired.push_back(now);
        }
    }
    EXPECT_EQ(calls, 0);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0], lastEvent + 500ms);
    // Without events, the poll tick comes at its interval.
    EXPECT_FALSE(schedule.due(fired[0] + 59s));
    EXPECT_TRUE(schedule.due(fired[0] + 60s));
}

TEST(DirectoryWatcher, EventsAreReportedAndNothingAfterStop)
{
    TempDir folder;
    fs::create_directories(folder / "groups");
    std::mutex mutex;
    std::condition_variable wake;
    int first = 0;
    int second = 0;
    // The counter is taken by reference, so the predicate rereads it under the mutex each time the
    // thread wakes.
    auto waitFor = [&](const int& counter, int atLeast) {
        std::unique_lock lock(mutex);
        return wake.wait_for(lock, 10s, [&] { return counter >= atLeast; });
    };
    sync::DirectoryWatcher::Options options;
    options.coalesce = 100ms;
    sync::DirectoryWatcher watcher(folder.path(), options);
    watcher.start([&] {
        std::lock_guard lock(mutex);
        ++first;
        wake.notify_all();
    });
    // On a remote file system the watcher uses the fast poll interval; on a local one it uses the
    // normal poll interval.
    if (sync::DirectoryWatcher::isRemoteFileSystem(folder.path())) {
        EXPECT_EQ(watcher.pollInterval(), options.fastPoll);
    } else {
        EXPECT_EQ(watcher.pollInterval(), options.poll);
    }
    writeFile(folder / "groups" / "a.json", "{}");
    ASSERT_TRUE(waitFor(first, 1));

    watcher.stop();
    const int before = first;
    sync::DirectoryWatcher witness(folder.path(), options);
    witness.start([&] {
        std::lock_guard lock(mutex);
        ++second;
        wake.notify_all();
    });
    writeFile(folder / "groups" / "b.json", "{}");
    // The second watcher saw the write, so the first would have too.
    ASSERT_TRUE(waitFor(second, 1));
    // The lock is held while reading `first`, because the watcher's callback thread writes it
    // under the same mutex.
    std::lock_guard lock(mutex);
    EXPECT_EQ(first, before);
}

// With inotify off, only polling at the 100 ms fast interval can notice the new file; the engine
// reports that interval, even on a local folder.
TEST(FolderSyncEngine, PollingFindsAChangeWithInotifyOff)
{
    TempDir folder;
    sync::SyncWorkers workers;
    core::ManualClock clock;
    ThreadedMain scheduler;
    auto main = std::make_shared<sync::MainThread>(scheduler);
    sync::FolderSyncEngine::Options options;
    options.watcher.inotify = false;
    options.watcher.fastPoll = 100ms;
    auto engine = sync::FolderSyncEngine::make(folder.path(), main, clock, workers, options);
    std::vector<core::SnippetGroup> seen;
    // The handler records each changed group and calls done at once.
    engine->handlers([&](auto changed, auto, auto done) {
        seen.insert(seen.end(), changed.begin(), changed.end());
        done();
    });
    bool started = false;
    engine->start([&](sync::SyncResult r) { started = r.ok(); });
    ASSERT_TRUE(scheduler.waitFor([&] { return started; }));
    EXPECT_EQ(engine->pollInterval(), 100ms);

    const auto g = group("Polled");
    writeFile(folder / "groups" / (g.id.toString() + ".json"), core::Document<core::SnippetGroup>(1, g).encode());
    ASSERT_TRUE(scheduler.waitFor([&] { return !seen.empty(); }));
    EXPECT_EQ(seen[0].id, g.id);

    bool stopped = false;
    engine->stop([&] { stopped = true; });
    ASSERT_TRUE(scheduler.waitFor([&] { return stopped; }));
    // main->close() comes only after stop has reported, so the stop callback has already run on
    // this scheduler.
    main->close();
}
