// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/ProcessList.h"

using namespace typlark::platform;

TEST(SessionTagTest, SameGraphicalSessionNeedsAgreementOnEverythingKnown)
{
    struct Case {
        SessionTag ours;
        SessionTag theirs;
        bool same;
    };
    const std::vector<Case> cases{
        {{"3", ":0", ""}, {"3", ":0", ""}, true},
        {{"3", ":0", ""}, {"", ":0", ""}, true}, // a user service seeing our display
        {{"", ":0", ""}, {"7", ":0", ""}, true}, // we run outside logind
        {{"3", ":0", ""}, {"4", ":0", ""}, false}, // an ssh session that borrowed our display
        {{"3", ":0", ""}, {"3", ":1", ""}, false}, // a nested X server in our session
        {{"", ":0", ""}, {"", ":1", ""}, false},
        {{"", ":0", "wayland-0"}, {"", "", "wayland-1"}, false},
        {{"", ":0", "wayland-0"}, {"", "", "wayland-0"}, true},
        {{"3", ":0", ""}, {"", "", ""}, false}, // reaches no desktop
        {{"", "", ""}, {"", "", ""}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sameGraphicalSession(c.ours, c.theirs), c.same)
            << c.ours.logindSession << c.ours.display << c.ours.waylandDisplay << " / " << c.theirs.logindSession
            << c.theirs.display << c.theirs.waylandDisplay;
    }
}

TEST(SessionTagTest, DisplaysLoseTheirScreenNumber)
{
    EXPECT_EQ(normalisedDisplay(":0"), ":0");
    EXPECT_EQ(normalisedDisplay(":0.1"), ":0");
    EXPECT_EQ(normalisedDisplay("unix:12.0"), ":12");
    EXPECT_EQ(normalisedDisplay("localhost:10.0"), "localhost:10");
}

namespace {

// A child sleeping with the given DISPLAY, stopped and reaped at the end.
class SleepingChild {
public:
    explicit SleepingChild(const char* display)
    {
        m_pid = ::fork();
        if (m_pid == 0) {
            const std::string variable = std::string("DISPLAY=") + display;
            char* const environment[] = {const_cast<char*>(variable.c_str()), nullptr};
            ::execle("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr), environment);
            ::_exit(127);
        }
    }
    ~SleepingChild()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t pid() const { return m_pid; }
    // Waits until exec is through: the new name and the new arguments (the
    // kernel names the process a moment before its arguments are readable).
    std::optional<ProcessEntry> entry(const ProcessList& list) const
    {
        for (int i = 0; i < 500; ++i) {
            for (const auto& process : list.userProcesses()) {
                if (process.id.pid == m_pid && process.name == "sleep" && !list.commandLine(process.id).empty()) {
                    return process;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }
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

} // namespace

TEST(ProcProcessListTest, ReadsNameStartTimeAndDisplayOfAChild)
{
    auto list = makeProcProcessList();
    SleepingChild child("unix:57.0");
    const auto entry = child.entry(*list);
    ASSERT_TRUE(entry);
    EXPECT_GT(entry->id.startTime, 0u);
    EXPECT_EQ(list->commandLine(entry->id), (std::vector<std::string>{"sleep", "30"}));
    const auto session = list->sessionOf(entry->id);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->display, ":57");
    EXPECT_EQ(session->logindSession, list->ownSession().logindSession);
}

// What the competitor watcher's cheap look relies on: the kernel's newest pid
// moves when a process starts, and a listing holds a child whose entry reads
// back the same.
TEST(ProcProcessListTest, NewestPidMovesWhenAProcessStarts)
{
    auto list = makeProcProcessList();
    const auto before = list->newestProcessId();
    ASSERT_TRUE(before);
    SleepingChild child(":0");
    const auto entry = child.entry(*list);
    ASSERT_TRUE(entry);
    EXPECT_NE(list->newestProcessId(), before);
    const auto pids = list->processIds();
    EXPECT_TRUE(std::find(pids.begin(), pids.end(), child.pid()) != pids.end());
    EXPECT_EQ(list->entryOf(child.pid()), entry);
    EXPECT_TRUE(list->entryOf(0) == std::nullopt);
    if (::getuid() != 0) {
        EXPECT_TRUE(list->entryOf(1) == std::nullopt) << "init is not this user's";
    }
}

TEST(ProcProcessListTest, StopsOnlyTheProcessItSaw)
{
    auto list = makeProcProcessList();
    SleepingChild child(":0");
    const auto entry = child.entry(*list);
    ASSERT_TRUE(entry);
    // The same pid with another start time: a process that came later.
    ProcessIdentity later = entry->id;
    later.startTime += 1;
    EXPECT_FALSE(list->stop(later, StopSignal::polite));
    EXPECT_FALSE(list->stop(later, StopSignal::force));
    EXPECT_TRUE(list->sessionOf(later) == std::nullopt);
    EXPECT_TRUE(list->commandLine(later).empty());
    EXPECT_EQ(::kill(child.pid(), 0), 0) << "the child must still live";

    EXPECT_TRUE(list->stop(entry->id, StopSignal::polite));
    const int status = child.reap();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    // Gone now: nothing more is sent.
    EXPECT_FALSE(list->stop(entry->id, StopSignal::force));
}
