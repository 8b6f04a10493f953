// SPDX-License-Identifier: GPL-3.0-or-later
// Reading /proc while processes come and go.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/linux/ProcFiles.h"

using namespace typlark::platform;

TEST(ProcFiles, AFailingReadGivesWhatWasReadInsteadOfThrowing)
{
    // A folder opens but fails on read(), as the file of a process that
    // ends between open and read does (ESRCH).
    EXPECT_EQ(proc::readText(std::filesystem::temp_directory_path().string()), "");
    EXPECT_EQ(proc::readText("/nonexistent/typlark"), "");
}

TEST(ProcFiles, NamesAndArgumentsOfLiveAndGoneProcesses)
{
    EXPECT_FALSE(proc::processName(::getpid()).empty());
    EXPECT_FALSE(proc::commandLine(::getpid()).empty());
    EXPECT_TRUE(proc::ownedByUser(::getpid()));

    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(proc::processName(child), "");
    EXPECT_TRUE(proc::commandLine(child).empty());
    EXPECT_FALSE(proc::ownedByUser(child));
}
