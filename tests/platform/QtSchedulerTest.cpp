// SPDX-License-Identifier: GPL-3.0-or-later
// The application's scheduler: tasks posted from worker threads run on the
// thread that owns it, each once, in each thread's order.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

#include "EventLoopWait.h"
#include "platform/linux/QtScheduler.h"

using typlark::platform::QtScheduler;

// Eight workers post 2000 tasks each, 16000 in all. The tasks change ran, onOwner, inOrder and
// lastSeen without locks, which is sound only if each task runs on the owning thread.
TEST(QtScheduler, PostFromEightThreadsRunsEveryTaskOnTheOwningThread)
{
    int argc = 1;
    char name[] = "platform_qt_tests";
    // Qt needs argc and argv to stay valid for the application's whole life, hence these local
    // arrays.
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    QtScheduler scheduler;
    constexpr int threads = 8;
    constexpr int perThread = 2000;
    int ran = 0;
    bool onOwner = true;
    bool inOrder = true;
    std::vector<int> lastSeen(threads, -1);
    QThread* const owner = QThread::currentThread();
    // Workers spin until every thread exists, so their posts overlap.
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            for (int i = 0; i < perThread; ++i) {
                scheduler.post([&, t, i] {
                    ++ran;
                    onOwner = onOwner && QThread::currentThread() == owner;
                    // Task i of thread t must come right after task i-1. lastSeen starts at -1, so
                    // task 0 passes.
                    inOrder = inOrder && lastSeen[t] == i - 1;
                    lastSeen[t] = i;
                });
            }
        });
    }
    go = true;
    typlark::test::waitUntil(
        typlark::test::runningEvents, [&] { return ran == threads * perThread; }, std::chrono::seconds(30));
    for (auto& worker : workers) {
        worker.join();
    }
    // Runs anything still queued after the joins; an extra run would push ran past 16000 and fail
    // the count check.
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, threads * perThread);
    EXPECT_TRUE(onOwner);
    EXPECT_TRUE(inOrder);
}
