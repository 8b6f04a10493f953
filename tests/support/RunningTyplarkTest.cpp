// SPDX-License-Identifier: GPL-3.0-or-later
// The launcher every end-to-end test relies on: what a child sees of the
// environment, and the flight-log errors that fail a test.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "RunningTyplark.h"

namespace {

using typlark::test::ChildProcess;
using typlark::test::readFile;
using typlark::test::RunningTyplark;
using typlark::test::scratchDir;

// The shell prints three variables to standard error and exits with 3. "kept last unset" shows an
// inherited value, the last of two changes to one name winning, and a nullopt change removing a
// variable only in the child.
TEST(ChildProcess, SeesItsChangesAloneAndTellsItsExitCode)
{
    ::setenv("TYPLARK_SUPPORT_KEPT", "kept", 1);
    ::setenv("TYPLARK_SUPPORT_REMOVED", "there", 1);
    const std::string errors = scratchDir("child-process") + "/stderr.txt";
    ChildProcess child(
        {"/bin/sh", "-c",
         "echo \"$TYPLARK_SUPPORT_KEPT $TYPLARK_SUPPORT_SET ${TYPLARK_SUPPORT_REMOVED-unset}\" >&2; exit 3"},
        {{"TYPLARK_SUPPORT_SET", "first"}, {"TYPLARK_SUPPORT_REMOVED", std::nullopt}, {"TYPLARK_SUPPORT_SET", "last"}},
        errors);
    ASSERT_TRUE(typlark::test::waitUntil([&] { return child.exited(); }, std::chrono::seconds(10)));
    EXPECT_EQ(child.exitCode(), 3);
    EXPECT_EQ(readFile(errors).value_or(""), "kept last unset\n");
    // The test's own environment is as it was.
    EXPECT_STREQ(std::getenv("TYPLARK_SUPPORT_REMOVED"), "there");
    // The child's changes never reach the test process, where TYPLARK_SUPPORT_SET stays unset.
    EXPECT_EQ(std::getenv("TYPLARK_SUPPORT_SET"), nullptr);
    ::unsetenv("TYPLARK_SUPPORT_KEPT");
    ::unsetenv("TYPLARK_SUPPORT_REMOVED");
}

// A flight log as typlark writes it, never started.
void writeLog(const RunningTyplark& app, const std::string& lines)
{
    // Writes the file at the path log() reads, so unexpectedErrors() and the destructor see it
    // without any process running.
    std::filesystem::create_directories(app.root() + "/diagnostics");
    std::ofstream(app.root() + "/diagnostics/flight.jsonl") << lines;
}

// Only the second line has "kind":"error". The third has "error" only in its message, so it is not
// counted.
const std::string kLines = R"({"kind":"launch","message":"Typlark launched"}
{"kind":"error","message":"could not read settings.json: not valid JSON"}
{"kind":"store","message":"loaded 1 groups, an error nowhere"}
)";

// In the first block the destructor at the closing brace adds the failure, and
// EXPECT_NONFATAL_FAILURE checks that its message contains the error text. /bin/false is never
// started.
TEST(RunningTyplark, AnErrorInTheFlightLogFailsTheTestUnlessItWasExpected)
{
    EXPECT_NONFATAL_FAILURE(
        {
            RunningTyplark app("/bin/false", "running-typlark-unexpected");
            writeLog(app, kLines);
        },
        "could not read settings.json");
    RunningTyplark app("/bin/false", "running-typlark-expected");
    writeLog(app, kLines);
    app.expectError("could not read settings.json");
    EXPECT_TRUE(app.unexpectedErrors().empty());
}

} // namespace
