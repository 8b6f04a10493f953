// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QDir>

#include "TempDir.h"
#include "app/CompetitorWatcher.h"
#include "core/ManualScheduler.h"
#include "platform/fake/FakeProcessList.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

using namespace typlark;
using app::Competitor;
using app::CompetitorWatcher;
using platform::ProcessIdentity;
using platform::StopSignal;

namespace {

class CompetitorWatcherTest : public ::testing::Test {
protected:
    CompetitorWatcherTest()
        : scheduler(clock)
        , watcher(processes, scheduler)
    {
        watcher.onChange = [this](bool running) { changes.push_back(running); };
    }

    core::ManualClock clock;
    core::ManualScheduler scheduler;
    platform::FakeProcessList processes;
    CompetitorWatcher watcher;
    std::vector<bool> changes;
};

} // namespace

TEST_F(CompetitorWatcherTest, LaunchAndQuitAreReportedOnceEach)
{
    processes.add(12, "bash");
    watcher.start();
    EXPECT_TRUE(changes.empty());
    processes.add(300, "espanso");
    scheduler.advance(std::chrono::seconds(2));
    EXPECT_EQ(changes, std::vector<bool>{true});
    EXPECT_EQ(watcher.runningName(), "Espanso");
    scheduler.advance(std::chrono::seconds(6));
    EXPECT_EQ(changes, std::vector<bool>{true});
    processes.processes.pop_back();
    scheduler.advance(std::chrono::seconds(2));
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    EXPECT_FALSE(watcher.isRunning());
}

// A page drawn right after the competitor ended, before the next recheck:
// asking confirms the stored process and finds it gone. While it runs, or
// with none found, asking reads nothing more than its one entry.
TEST_F(CompetitorWatcherTest, ConfirmingNoticesAnEndBeforeTheNextRecheck)
{
    processes.add(300, "espanso", {}, 7);
    watcher.start();
    ASSERT_TRUE(watcher.isRunning());
    processes.entryReads = 0;
    watcher.confirm();
    EXPECT_TRUE(watcher.isRunning());
    EXPECT_EQ(processes.entryReads, 1);

    // Gone, and its pid taken by another process: both are an end.
    for (const bool reused : {false, true}) {
        SCOPED_TRACE(reused ? "pid reused" : "gone");
        processes.processes.clear();
        processes.add(300, "espanso", {}, 7);
        watcher.check();
        ASSERT_TRUE(watcher.isRunning());
        changes.clear();
        processes.processes.clear();
        if (reused) {
            processes.add(300, "bash", {}, 90);
        }
        watcher.confirm();
        EXPECT_FALSE(watcher.isRunning());
        EXPECT_EQ(changes, std::vector<bool>{false});
    }
}

TEST(CompetitorWatcher, TheAutostartFolderFollowsXdgConfigHome)
{
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string before = saved ? saved : "";
    const QString home = QDir::homePath();
    for (const auto& [value, expected] : std::vector<std::pair<const char*, QString>>{
             {"/tmp/typlark-config", QStringLiteral("/tmp/typlark-config/autostart")},
             {"", home + QStringLiteral("/.config/autostart")},
             {"relative/config", home + QStringLiteral("/.config/autostart")},
         }) {
        qputenv("XDG_CONFIG_HOME", value);
        EXPECT_EQ(CompetitorWatcher::autostartFolder(), expected) << value;
    }
    if (saved) {
        qputenv("XDG_CONFIG_HOME", before.c_str());
    } else {
        qunsetenv("XDG_CONFIG_HOME");
    }
}

TEST_F(CompetitorWatcherTest, OnlyExpandersOfThisGraphicalSessionCount)
{
    struct Case {
        const char* what;
        std::string name;
        std::vector<std::string> argv;
        platform::SessionTag session;
        std::string expected; // the competitor's name, empty for none
    };
    const platform::SessionTag own = processes.own;
    const std::vector<Case> cases{
        {"ours", "espanso", {}, own, "Espanso"},
        {"another logind session (ssh)", "espanso", {}, {"9", own.display, ""}, ""},
        {"another display", "espanso", {}, {own.logindSession, ":5", ""}, ""},
        {"a user service on our display", "autokey-gtk", {}, {"", own.display, ""}, "AutoKey"},
        {"a user service with no display", "espanso", {}, {"", "", ""}, ""},
        {"AutoKey under Python", "python3", {"python3", "-O", "/usr/bin/autokey-qt"}, own, "AutoKey"},
        {"AutoKey under Python elsewhere", "python3", {"python3", "/usr/bin/autokey-qt"}, {"9", ":1", ""}, ""},
        {"another Python program", "python3", {"python3", "/usr/bin/meld"}, own, ""},
        {"a lookalike name", "espansod", {}, own, ""},
    };
    for (const Case& c : cases) {
        processes.processes.clear();
        processes.add(77, c.name, c.argv, 5);
        processes.processes.back().session = c.session;
        const auto found = app::findCompetitors(processes);
        if (c.expected.empty()) {
            EXPECT_TRUE(found.empty()) << c.what;
        } else {
            ASSERT_EQ(found.size(), 1u) << c.what;
            EXPECT_EQ(found.front(), (Competitor{{77, 5}, c.expected})) << c.what;
        }
    }
}

// A check lists the processes only when one has started since the last, and
// reads only those it has not seen settle: an idle desktop costs one small
// read. A process read while it was still the shell that started it (before
// exec) is read once more; a pid that passed to another process is read
// again.
TEST_F(CompetitorWatcherTest, ProcessesSeenTwiceAreNotReadAgain)
{
    for (int pid = 10; pid < 60; ++pid) {
        processes.add(pid, "bash");
    }
    watcher.start();
    scheduler.advance(std::chrono::seconds(2));
    processes.entryReads = 0;
    scheduler.advance(std::chrono::seconds(20));
    EXPECT_EQ(processes.entryReads, 0);
    processes.add(61, "bash");
    scheduler.advance(std::chrono::seconds(6));
    EXPECT_EQ(processes.entryReads, 2) << "the new process, twice";

    // A shell forked for espanso, seen before its exec.
    processes.add(70, "bash", {}, 9);
    scheduler.advance(std::chrono::seconds(2));
    processes.processes.back().entry.name = "espanso";
    scheduler.advance(std::chrono::seconds(2));
    EXPECT_EQ(changes, std::vector<bool>{true});

    // It quits with nothing else starting.
    processes.processes.pop_back();
    scheduler.advance(std::chrono::seconds(2));
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));

    // A pid goes to another process between two checks.
    processes.add(70, "bash", {}, 12);
    scheduler.advance(std::chrono::seconds(2));
    processes.processes.pop_back();
    processes.add(70, "autokey-gtk", {}, 15);
    scheduler.advance(std::chrono::seconds(2));
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(watcher.running(), (Competitor{{70, 15}, "AutoKey"}));
}

TEST_F(CompetitorWatcherTest, QuitTerminatesAndChecksOneSecondLater)
{
    watcher.quitCompetitor(); // nothing runs: nothing happens
    EXPECT_TRUE(processes.stops.empty());
    EXPECT_EQ(scheduler.pendingCount(), 0u);

    processes.add(41, "autokey");
    watcher.check();
    processes.obeysPolite = false;
    processes.politeSends = false;
    watcher.quitCompetitor();
    const ProcessIdentity autokey{41, 1};
    EXPECT_EQ(processes.stops,
              (std::vector<std::pair<ProcessIdentity, StopSignal>>{{autokey, StopSignal::polite},
                                                                   {autokey, StopSignal::force}}));
    scheduler.advance(std::chrono::milliseconds(999));
    EXPECT_EQ(changes, std::vector<bool>{true});
    scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

// Between the check and the click on Quit the competitor ended and its pid
// went to another of the user's processes: that one is left alone.
TEST_F(CompetitorWatcherTest, QuitLeavesAProcessThatTookOverThePidAlone)
{
    processes.add(41, "espanso", {}, 100);
    watcher.check();
    ASSERT_TRUE(watcher.isRunning());
    processes.processes.clear();
    processes.add(41, "espanso", {}, 250);
    watcher.quitCompetitor();
    ASSERT_EQ(processes.processes.size(), 1u);
    EXPECT_EQ(processes.processes.front().entry.id, (ProcessIdentity{41, 250}));
    for (const auto& [id, how] : processes.stops) {
        EXPECT_EQ(id, (ProcessIdentity{41, 100}));
    }
}

TEST_F(CompetitorWatcherTest, StopTwiceOrBeforeStartIsHarmless)
{
    watcher.stop();
    watcher.start();
    watcher.stop();
    watcher.stop();
    processes.add(1, "espanso");
    scheduler.advance(std::chrono::seconds(10));
    EXPECT_TRUE(changes.empty());
}

namespace {

// Runs `program` (argv[0] `name`) with only DISPLAY in its environment, and
// kills its process group at the end.
class Child {
public:
    Child(const std::filesystem::path& program, std::vector<std::string> argv, const std::string& display)
    {
        m_pid = ::fork();
        if (m_pid == 0) {
            ::setpgid(0, 0);
            const std::string variable = "DISPLAY=" + display;
            std::vector<char*> args;
            for (auto& a : argv) {
                args.push_back(a.data());
            }
            args.push_back(nullptr);
            char* const environment[] = {const_cast<char*>(variable.c_str()), nullptr};
            ::execve(program.c_str(), args.data(), environment);
            ::_exit(127);
        }
    }
    ~Child()
    {
        if (m_pid > 0) {
            ::kill(-m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t pid() const { return m_pid; }
    int reap()
    {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return status;
    }

private:
    pid_t m_pid = -1;
};

// The competitors with this pid the real process list finds, once exec has
// given the child its name (or a bounded while has passed).
std::vector<Competitor> competitorsWithPid(const platform::ProcessList& list, pid_t pid, bool expectOne)
{
    std::vector<Competitor> mine;
    for (int i = 0; i < 300; ++i) {
        mine.clear();
        for (const auto& found : app::findCompetitors(list)) {
            if (found.process.pid == pid) {
                mine.push_back(found);
            }
        }
        if (!mine.empty() || !expectOne) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return mine;
}

bool hasRunExec(const platform::ProcessList& list, pid_t pid, const std::string& name)
{
    for (int i = 0; i < 300; ++i) {
        for (const auto& process : list.userProcesses()) {
            if (process.id.pid == pid && process.name == name) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class ProcCompetitors : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The session is told by the display when no logind session is
        // known (as in a container).
        if (!std::getenv("DISPLAY")) {
            ::setenv("DISPLAY", ":93", 1);
        }
        ownDisplay = std::getenv("DISPLAY");
    }

    test::TempDir folder{"typlark-competitor"};
    std::string ownDisplay;
    std::unique_ptr<platform::ProcessList> list = platform::makeProcProcessList();
};

} // namespace

// A copy of sleep named like the competitor shows up in /proc as it; the
// same copy on another display does not count.
TEST_F(ProcCompetitors, FindsEspansoOnThisDisplayOnly)
{
    const auto program = folder / "espanso";
    std::filesystem::copy_file("/bin/sleep", program);
    Child elsewhere(program, {"espanso", "20"}, ":" + std::to_string(::getpid() % 1000 + 1000));
    Child here(program, {"espanso", "20"}, ownDisplay);

    const auto found = competitorsWithPid(*list, here.pid(), true);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().name, "Espanso");
    ASSERT_TRUE(hasRunExec(*list, elsewhere.pid(), "espanso"));
    EXPECT_TRUE(competitorsWithPid(*list, elsewhere.pid(), false).empty());
}

TEST_F(ProcCompetitors, QuitEndsTheRealProcess)
{
    const auto program = folder / "espanso";
    std::filesystem::copy_file("/bin/sleep", program);
    Child here(program, {"espanso", "20"}, ownDisplay);
    ASSERT_EQ(competitorsWithPid(*list, here.pid(), true).size(), 1u);

    core::ManualClock clock;
    core::ManualScheduler scheduler(clock);
    CompetitorWatcher watcher(*list, scheduler);
    watcher.check();
    ASSERT_TRUE(watcher.isRunning());
    ASSERT_EQ(watcher.running()->process.pid, here.pid());
    watcher.quitCompetitor();
    const int status = here.reap();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

// AutoKey runs under a Python interpreter: the script after the
// interpreter's options names it.
TEST_F(ProcCompetitors, FindsAutoKeyBehindAnInterpreter)
{
    const auto interpreter = folder / "python3";
    std::filesystem::copy_file("/bin/sh", interpreter);
    const auto script = folder / "autokey-gtk";
    {
        std::ofstream out(script);
        out << "sleep 20\n:\n";
    }
    Child child(interpreter, {"python3", "-e", script.string()}, ownDisplay);
    const auto found = competitorsWithPid(*list, child.pid(), true);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().name, "AutoKey");
}
