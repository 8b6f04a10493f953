// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "app/CompetitorWatcher.h"
#include "core/ManualScheduler.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

using namespace typlark;
using app::Competitor;
using app::CompetitorWatcher;

namespace {

class FakeCompetitors final : public app::CompetitorSource {
public:
    std::vector<Competitor> running() const override { return list; }
    bool terminate(std::int32_t pid) override
    {
        terms.push_back(pid);
        return politeWorks;
    }
    bool forceTerminate(std::int32_t pid) override
    {
        kills.push_back(pid);
        return true;
    }

    std::vector<Competitor> list;
    bool politeWorks = true;
    std::vector<std::int32_t> terms;
    std::vector<std::int32_t> kills;
};

class CompetitorWatcherTest : public ::testing::Test {
protected:
    CompetitorWatcherTest()
        : scheduler(clock)
        , watcher(source, scheduler)
    {
        watcher.onChange = [this](bool running) { changes.push_back(running); };
    }

    core::ManualClock clock;
    core::ManualScheduler scheduler;
    FakeCompetitors source;
    CompetitorWatcher watcher;
    std::vector<bool> changes;
};

} // namespace

TEST_F(CompetitorWatcherTest, LaunchAndQuitAreReportedOnceEach)
{
    watcher.start();
    EXPECT_TRUE(changes.empty());
    source.list = {{300, "Espanso"}};
    scheduler.advance(std::chrono::seconds(2));
    EXPECT_EQ(changes, std::vector<bool>{true});
    EXPECT_EQ(watcher.runningName(), "Espanso");
    scheduler.advance(std::chrono::seconds(6));
    EXPECT_EQ(changes, std::vector<bool>{true});
    source.list.clear();
    scheduler.advance(std::chrono::seconds(2));
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    EXPECT_FALSE(watcher.isRunning());
}

TEST_F(CompetitorWatcherTest, QuitTerminatesAndChecksOneSecondLater)
{
    watcher.quitCompetitor(); // nothing runs: nothing happens
    EXPECT_TRUE(source.terms.empty());
    EXPECT_EQ(scheduler.pendingCount(), 0u);

    source.list = {{41, "AutoKey"}};
    watcher.check();
    source.politeWorks = false;
    watcher.quitCompetitor();
    EXPECT_EQ(source.terms, std::vector<std::int32_t>{41});
    EXPECT_EQ(source.kills, std::vector<std::int32_t>{41});
    source.list.clear();
    scheduler.advance(std::chrono::milliseconds(999));
    EXPECT_EQ(changes, std::vector<bool>{true});
    scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST_F(CompetitorWatcherTest, StopTwiceOrBeforeStartIsHarmless)
{
    watcher.stop();
    watcher.start();
    watcher.stop();
    watcher.stop();
    source.list = {{1, "Espanso"}};
    scheduler.advance(std::chrono::seconds(10));
    EXPECT_TRUE(changes.empty());
}

// A copy of sleep named like the competitor shows up in /proc as it.
TEST(ProcCompetitorSource, FindsAProcessNamedEspanso)
{
    const auto folder = std::filesystem::temp_directory_path() / ("typlark-competitor-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto program = folder / "espanso";
    std::filesystem::copy_file("/bin/sleep", program, std::filesystem::copy_options::overwrite_existing);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl(program.c_str(), "espanso", "20", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    auto source = app::makeProcCompetitorSource();
    bool seen = false;
    // exec replaces the name shortly after fork; look for a bounded while.
    for (int i = 0; i < 200 && !seen; ++i) {
        for (const auto& found : source->running()) {
            seen = seen || (found.pid == child && found.name == "Espanso");
        }
        if (!seen) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_TRUE(seen);
    EXPECT_TRUE(source->terminate(child));
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    for (const auto& found : source->running()) {
        EXPECT_NE(found.pid, child);
    }
    std::filesystem::remove_all(folder);
}

// AutoKey runs under a Python interpreter: the script after the
// interpreter's options names it.
TEST(ProcCompetitorSource, FindsAutoKeyBehindAnInterpreter)
{
    const auto folder = std::filesystem::temp_directory_path() / ("typlark-autokey-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto interpreter = folder / "python3";
    std::filesystem::copy_file("/bin/sh", interpreter, std::filesystem::copy_options::overwrite_existing);
    const auto script = folder / "autokey-gtk";
    {
        std::ofstream out(script);
        out << "sleep 20\n:\n";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0);
        ::execl(interpreter.c_str(), "python3", "-e", script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    auto source = app::makeProcCompetitorSource();
    bool seen = false;
    for (int i = 0; i < 200 && !seen; ++i) {
        for (const auto& found : source->running()) {
            seen = seen || (found.pid == child && found.name == "AutoKey");
        }
        if (!seen) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_TRUE(seen);
    ::kill(-child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::filesystem::remove_all(folder);
}
