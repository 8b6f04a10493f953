// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/SecureInputMonitor.h"
#include "core/ManualScheduler.h"

using namespace typlark;
using app::SecureInputMonitor;
using app::SecureInputSample;

namespace {

class FakeSource final : public app::SecureInputSource {
public:
    SecureInputSample sample() override { return next; }
    SecureInputSample next;
};

class FakeProcesses final : public app::ProcessDirectory {
public:
    bool exists(std::int32_t pid) const override { return alive.contains(pid); }
    std::optional<std::string> appName(std::int32_t pid) const override
    {
        const auto found = names.find(pid);
        return found == names.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    std::optional<std::int32_t> frontmostPid() const override { return frontmost; }
    bool isOrdinaryApp(std::int32_t pid) const override { return ordinary.contains(pid); }
    std::vector<std::string> commandLine(std::int32_t pid) const override
    {
        return alive.contains(pid) || ordinary.contains(pid) ? std::vector<std::string>{"/usr/bin/app", "--x"}
                                                             : std::vector<std::string>{};
    }
    bool terminate(std::int32_t pid) override
    {
        terminated.push_back(pid);
        return true;
    }
    bool launch(const std::vector<std::string>& argv) override
    {
        launched.push_back(argv);
        return true;
    }

    std::set<std::int32_t> alive;
    std::set<std::int32_t> ordinary;
    std::map<std::int32_t, std::string> names;
    std::optional<std::int32_t> frontmost;
    std::vector<std::int32_t> terminated;
    std::vector<std::vector<std::string>> launched;
};

struct Change {
    bool enabled;
    std::optional<std::string> name;
    std::optional<std::int32_t> pid;
    std::string method;
    bool operator==(const Change&) const = default;
};

class SecureInputMonitorTest : public ::testing::Test {
protected:
    SecureInputMonitorTest()
        : scheduler(clock)
        , monitor(source, processes, clock, scheduler)
    {
        monitor.onChange = [this](bool enabled, const std::optional<std::string>& name, std::optional<std::int32_t> pid,
                                  const std::string& method) {
            changes.push_back({enabled, name, pid, method});
        };
    }

    void field(std::int32_t pid) { source.next = {true, pid, app::methodPasswordField}; }

    core::ManualClock clock;
    core::ManualScheduler scheduler;
    FakeSource source;
    FakeProcesses processes;
    SecureInputMonitor monitor;
    std::vector<Change> changes;
};

} // namespace

TEST_F(SecureInputMonitorTest, OffPollsChangeOnlyTheCount)
{
    monitor.poll();
    monitor.poll();
    EXPECT_EQ(monitor.polls(), 2);
    EXPECT_FALSE(monitor.enabled());
    EXPECT_EQ(monitor.method(), "none");
    EXPECT_FALSE(monitor.heldSince());
    EXPECT_TRUE(changes.empty());
}

TEST_F(SecureInputMonitorTest, PasswordFieldTurnsItOnWithItsApplication)
{
    processes.alive = {42};
    processes.names[42] = "firefox";
    processes.frontmost = 42;
    field(42);
    monitor.poll();
    EXPECT_TRUE(monitor.enabled());
    EXPECT_EQ(monitor.holderPID(), 42);
    EXPECT_EQ(monitor.holderName(), "firefox");
    EXPECT_EQ(monitor.method(), "AT-SPI password field");
    EXPECT_EQ(monitor.heldSince(), clock.now());
    EXPECT_TRUE(monitor.holderIsFrontmost());
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], (Change{true, "firefox", 42, "AT-SPI password field"}));

    monitor.poll();
    EXPECT_EQ(changes.size(), 1u);

    source.next = {};
    monitor.poll();
    EXPECT_FALSE(monitor.enabled());
    EXPECT_FALSE(monitor.holderPID());
    EXPECT_FALSE(monitor.holderName());
    EXPECT_FALSE(monitor.heldSince());
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1], (Change{false, std::nullopt, std::nullopt, "none"}));
}

TEST_F(SecureInputMonitorTest, LockWithoutAHolderSaysNoPid)
{
    source.next = {true, std::nullopt, app::methodLogind};
    monitor.poll();
    EXPECT_TRUE(monitor.enabled());
    EXPECT_FALSE(monitor.holderPID());
    EXPECT_FALSE(monitor.holderName());
    EXPECT_EQ(monitor.method(), "enabled but no PID exposed");
    ASSERT_EQ(changes.size(), 1u);
}

TEST_F(SecureInputMonitorTest, UnnamedHolderShowsItsPidUntilANameTurnsUp)
{
    processes.alive = {7};
    field(7);
    monitor.poll();
    EXPECT_EQ(monitor.holderName(), "pid 7");
    processes.names[7] = "keepassxc";
    monitor.poll();
    EXPECT_EQ(monitor.holderName(), "keepassxc");
    EXPECT_EQ(changes.size(), 1u); // a name alone is no change
}

TEST_F(SecureInputMonitorTest, NewHolderRestartsTheClock)
{
    processes.alive = {1, 2};
    field(1);
    monitor.poll();
    clock.advance(std::chrono::seconds(30));
    field(2);
    monitor.poll();
    EXPECT_EQ(monitor.heldSince(), clock.now());
    EXPECT_EQ(changes.size(), 2u);
}

TEST_F(SecureInputMonitorTest, GoneHolderKeepsItsNameOrAsksTheHistory)
{
    processes.alive = {9};
    processes.names[9] = "seahorse";
    field(9);
    monitor.poll();
    processes.alive.clear();
    processes.names.clear();
    monitor.poll();
    EXPECT_TRUE(monitor.holderGone());
    EXPECT_EQ(monitor.holderName(), "seahorse");

    // After a restart nothing is known but the flight log.
    FakeProcesses empty;
    SecureInputMonitor fresh(source, empty, clock, scheduler);
    fresh.nameFromHistory = [](std::int32_t pid) -> std::optional<std::string> {
        return pid == 9 ? std::optional<std::string>("seahorse") : std::nullopt;
    };
    fresh.poll();
    EXPECT_TRUE(fresh.holderGone());
    EXPECT_EQ(fresh.holderName(), "seahorse");
}

TEST_F(SecureInputMonitorTest, HeldForWordsAndLooksStuck)
{
    processes.alive = {5};
    field(5);
    monitor.poll();
    const struct {
        int seconds;
        std::string words;
    } words[] = {{0, "0 seconds"}, {1, "1 seconds"}, {89, "89 seconds"}, {90, "2 minutes"}, {150, "3 minutes"}};
    const auto since = *monitor.heldSince();
    for (const auto& w : words) {
        clock.set(since + std::chrono::seconds(w.seconds));
        EXPECT_EQ(monitor.heldForWords(), w.words) << w.seconds;
    }

    clock.set(since + std::chrono::seconds(121));
    processes.frontmost = 5;
    monitor.poll();
    EXPECT_FALSE(monitor.looksStuck());
    processes.frontmost = 6;
    monitor.poll();
    EXPECT_TRUE(monitor.looksStuck());
    clock.set(since + std::chrono::seconds(601));
    processes.frontmost = 5;
    monitor.poll();
    EXPECT_TRUE(monitor.looksStuck());
}

TEST_F(SecureInputMonitorTest, RelaunchOnlyAnOrdinaryApplication)
{
    EXPECT_EQ(monitor.relaunchHolder(), SecureInputMonitor::RelaunchResult::nothingToDo);

    // The screen locker is never touched.
    processes.alive = {3};
    source.next = {true, 3, app::methodScreenSaver};
    monitor.poll();
    processes.ordinary = {3};
    EXPECT_EQ(monitor.relaunchHolder(), SecureInputMonitor::RelaunchResult::notAnOrdinaryApp);

    // A session process with a password field is not either.
    processes.ordinary.clear();
    field(3);
    monitor.poll();
    EXPECT_EQ(monitor.relaunchHolder(), SecureInputMonitor::RelaunchResult::notAnOrdinaryApp);
    EXPECT_TRUE(processes.terminated.empty());

    processes.ordinary = {3};
    std::optional<bool> launched;
    EXPECT_EQ(monitor.relaunchHolder([&launched](bool ok) { launched = ok; }),
              SecureInputMonitor::RelaunchResult::relaunched);
    EXPECT_EQ(processes.terminated, std::vector<std::int32_t>{3});
    // Still running: it waits in quarter seconds, at most 20 of them.
    scheduler.advance(std::chrono::milliseconds(1000));
    EXPECT_FALSE(launched);
    processes.alive.clear();
    scheduler.advance(std::chrono::milliseconds(250));
    ASSERT_TRUE(launched);
    EXPECT_EQ(processes.launched.size(), 1u);
}

TEST_F(SecureInputMonitorTest, RelaunchGivesUpWaitingAfterFiveSeconds)
{
    processes.alive = {3};
    processes.ordinary = {3};
    field(3);
    monitor.poll();
    std::optional<bool> launched;
    monitor.relaunchHolder([&launched](bool ok) { launched = ok; });
    scheduler.advance(std::chrono::milliseconds(4900));
    EXPECT_FALSE(launched);
    scheduler.advance(std::chrono::milliseconds(200));
    EXPECT_TRUE(launched);
}

TEST_F(SecureInputMonitorTest, SamplingThreadHandsSamplesToTheMainThread)
{
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::function<void()>> posted;
    // The GUI thread's scheduler, holding what the sampling thread posts.
    struct Holding final : core::Scheduler {
        std::function<void(Task)> onPost;
        void post(Task task) override { onPost(std::move(task)); }
        core::TaskHandle schedule(std::chrono::milliseconds, Task) override { return {}; }
    } holding;
    holding.onPost = [&](std::function<void()> task) {
        std::lock_guard lock(mutex);
        posted.push_back(std::move(task));
        arrived.notify_all();
    };
    SecureInputMonitor threaded(source, processes, clock, holding);
    threaded.start();
    threaded.start(); // a second start does nothing
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(10), [&] { return !posted.empty(); }));
    }
    threaded.stop();
    threaded.stop();
    EXPECT_FALSE(threaded.isRunning());
    EXPECT_EQ(threaded.polls(), 0); // nothing applied off the main thread
    for (auto& task : posted) {
        task();
    }
    EXPECT_EQ(threaded.polls(), int(posted.size()));

    // Started again after a stop, it samples again.
    posted.clear();
    threaded.start();
    EXPECT_TRUE(threaded.isRunning());
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(10), [&] { return !posted.empty(); }));
    }
    threaded.stop();
    EXPECT_FALSE(threaded.isRunning());
}
