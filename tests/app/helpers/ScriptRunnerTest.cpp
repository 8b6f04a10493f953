// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <signal.h>

#include "MainQueue.h"
#include "TempDir.h"
#include "app/expansion/ScriptRunner.h"
#include "tokens/TokenRenderer.h"

using namespace typlark;
using app::ScriptFailure;
using app::ScriptRunner;
using Language = core::SnippetScript::Language;

namespace {

// Runs `body` as a shell script through the static runner and waits for it, with a limit in
// seconds and extra environment values.
app::ScriptResult shell(const std::string& body, double timeout = 10, const app::ScriptEnvironment& values = {})
{
    return ScriptRunner::execute(Language::shell, body, timeout, values);
}

// Wall time since `start` in seconds, used to bound how long a run took.
double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

TEST(ScriptRunner, OutputLosesOneFinalLineBreak)
{
    // Only one trailing line break is removed. Two breaks leave one, no break leaves the text as
    // it is, spaces on either side survive, and an invalid byte comes out replaced rather than
    // raw.
    const struct {
        std::string body;
        std::string output;
    } cases[] = {
        {"echo hello", "hello"},
        {"printf 'two\\n\\n'", "two\n"},
        {"printf 'no break'", "no break"},
        {"printf '  spaced  \\n'", "  spaced  "},
        {"true", ""},
        {"printf 'bad \\xff byte'", "bad \xEF\xBF\xBD byte"},
    };
    for (const auto& c : cases) {
        const auto result = shell(c.body);
        ASSERT_TRUE(result.ok()) << c.body << ": " << result.error().message();
        EXPECT_EQ(result.value(), c.output) << c.body;
    }
}

TEST(ScriptRunner, FailuresAreDescribed)
{
    // On failure standard output is dropped; the message quotes standard error with its
    // surrounding spaces trimmed, and `status` keeps the exit code.
    auto said = shell("echo '  disk full  ' >&2; echo ignored; exit 3");
    ASSERT_FALSE(said.ok());
    EXPECT_EQ(said.error().kind, ScriptFailure::Kind::exited);
    EXPECT_EQ(said.error().status, 3);
    EXPECT_EQ(said.error().message(), "the script said: disk full");

    // With nothing on standard error, the message gives the exit code instead.
    auto silent = shell("exit 1");
    ASSERT_FALSE(silent.ok());
    EXPECT_EQ(silent.error().message(), "the script exited with code 1");

    // Messages built by hand: a 2.9-second limit is shown as 2 seconds, so the number is cut, not
    // rounded.
    ScriptFailure late{ScriptFailure::Kind::timedOut, 2.9, 0, {}, Language::shell};
    EXPECT_EQ(late.message(), "the script did not finish within 2 seconds");
    ScriptFailure start{ScriptFailure::Kind::couldNotStart, 0, 0, "Permission denied", Language::shell};
    EXPECT_EQ(start.message(), "the script could not start: Permission denied");
}

TEST(ScriptRunner, OsascriptLanguagesSayTheyCannotRunHere)
{
    // Both osascript languages fail as unsupported before anything runs, even with an empty body.
    for (const auto language : {Language::appleScript, Language::javaScript}) {
        const auto result = ScriptRunner::execute(language, "display dialog \"hi\"", 5);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, ScriptFailure::Kind::unsupported);
    }
    EXPECT_EQ(ScriptRunner::execute(Language::appleScript, "", 5).error().message(),
              "AppleScript scripts run only on macOS; this snippet cannot run here");
    EXPECT_EQ(ScriptRunner::execute(Language::javaScript, "", 5).error().message(),
              "JavaScript scripts run only on macOS; this snippet cannot run here");
}

TEST(ScriptRunner, EnvironmentIsPathHomeAndTheGivenValuesOnly)
{
    ::setenv("TYPLARK_LEAK_CHECK", "leaked", 1);
    // The parent sets a variable just before the run and removes it after. The child's sorted list
    // of names must show only HOME, PATH and the given value, so nothing else from the parent
    // reaches the script.
    const auto result = shell("env | cut -d= -f1 | grep -v -x -e _ -e PWD -e OLDPWD -e SHLVL "
                              "-e LOGNAME | sort | tr '\\n' ' '",
                              10, {{"TYPLARK_VALUE_1", "x"}});
    ::unsetenv("TYPLARK_LEAK_CHECK");
    // zsh itself sets _, PWD, OLDPWD, SHLVL and LOGNAME.
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value(), "HOME PATH TYPLARK_VALUE_1 ");
}

TEST(ScriptRunner, StandardInputIsEmpty)
{
    // `cat` ends at once on empty input; with an inherited input it could block until the limit.
    const auto result = shell("cat; echo end", 5);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value(), "end");
}

TEST(ScriptRunner, TimeOutStopsTheWholeProcessGroup)
{
    // A temporary directory for the grandchild's pid file.
    const typlark::test::TempDir dir("typlark-group");
    const auto pidFile = dir / "pid";
    const auto start = std::chrono::steady_clock::now();
    // A script that ignores SIGTERM, with a background grandchild. It waits
    // until the grandchild has written its pid, so a loaded machine cannot
    // reach the time limit before there is a grandchild to stop.
    const std::string file = pidFile.string();
    // The script ignores TERM and sleeps 30 s while a grandchild sleeps 30 s in the background;
    // with a 1 s limit the run must still end as timedOut in under 3 s.
    const auto result = shell("trap '' TERM; sh -c 'echo $$ > " + file + "; exec sleep 30' & until [ -s " + file
                                  + " ]; do sleep 0.01; done; sleep 30",
                              1.0);
    const double took = secondsSince(start);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, ScriptFailure::Kind::timedOut);
    EXPECT_EQ(result.error().timeout, 1.0);
    EXPECT_LT(took, 3.0);

    std::ifstream in(pidFile);
    pid_t grandchild = 0;
    in >> grandchild;
    ASSERT_GT(grandchild, 0);
    // Killed with the group: gone, or a zombie waiting for init to reap it.
    const auto state = [grandchild] {
        std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
        std::string pid, name, s;
        stat >> pid >> name >> s;
        return s;
    };
    bool dead = false;
    // Polls up to 200 times at 10 ms, about 2 s in all, for the grandchild to vanish or become a
    // zombie.
    for (int i = 0; i < 200 && !dead; ++i) {
        const std::string s = state();
        dead = s.empty() || s == "Z";
        if (!dead) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_TRUE(dead);
}

// Quitting while a script runs: stop() ends the script's whole group and
// joins its worker promptly; the answer is never delivered, also when the
// worker's post runs after the runner is gone.
TEST(ScriptRunner, StoppingWhileAScriptRunsEndsItPromptly)
{
    const typlark::test::TempDir dir("typlark-stop");
    const auto pidFile = dir / "pid";
    // Keeps what the worker posts back, so the test can run it after the runner is destroyed.
    MainQueue queue;
    bool answered = false;
    pid_t child = 0;
    {
        ScriptRunner runner(queue);
        core::SnippetScript script;
        script.language = Language::shell;
        script.timeout = 60;
        // With a 60 s limit, only stop() can end this script early.
        runner.run(script, "trap '' TERM; echo $$ > " + pidFile.string() + "; sleep 60", {},
                   [&answered](app::ScriptResult) { answered = true; });
        EXPECT_EQ(runner.running(), 1u);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Waits up to 10 s for the script to write its pid, so that stop() meets a process that is
        // really running.
        while (child <= 0 && std::chrono::steady_clock::now() < until) {
            std::ifstream(pidFile) >> child;
            if (child <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        ASSERT_GT(child, 0);
        const auto start = std::chrono::steady_clock::now();
        runner.stop();
        EXPECT_LT(secondsSince(start), 3.0);
        EXPECT_EQ(runner.running(), 0u);
        // Reaped: no such process any more.
        EXPECT_NE(::kill(child, 0), 0);
        std::optional<app::ScriptResult> late;
        // After stop(), a new run is answered at once, inside run() itself, with a stopped
        // failure.
        runner.run(script, "echo late", {}, [&late](app::ScriptResult result) { late = std::move(result); });
        ASSERT_TRUE(late);
        ASSERT_FALSE(late->ok());
        EXPECT_EQ(late->error().kind, ScriptFailure::Kind::stopped);
    }
    // Runs every task the worker posted, after the runner's scope has ended, until 50 ms pass with
    // none; the first callback must still not have been called.
    while (queue.runNext(std::chrono::milliseconds(50))) { }
    EXPECT_FALSE(answered);
}

TEST(ScriptRunner, ZeroTimeLimitStopsARunningChild)
{
    // A zero limit does not mean no limit: the sleeping child is stopped as timedOut.
    const auto result = shell("sleep 5", 0);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, ScriptFailure::Kind::timedOut);
}

TEST(ScriptRunner, HugeOutputIsDrainedWhileTheScriptRuns)
{
    // 8 MiB is far more than a pipe buffers; without draining the child
    // blocks until the time limit.
    const auto start = std::chrono::steady_clock::now();
    const auto result = shell("head -c 8388608 /dev/zero | tr '\\0' 'a'; echo >&2 done", 20);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value().size(), 8388608u);
    // The run ends well under its 20 s limit, so output was read while the script ran.
    EXPECT_LT(secondsSince(start), 10.0);
}

TEST(ScriptRunner, BackgroundGrandchildHoldingThePipeDoesNotHoldTheAnswer)
{
    const auto start = std::chrono::steady_clock::now();
    // The background sleep keeps the output pipe open for 20 s; the answer must still come once
    // the script itself exits, within 5 s.
    const auto result = shell("sleep 20 & echo done", 30);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value(), "done");
    EXPECT_LT(secondsSince(start), 5.0);
}

TEST(ScriptRunner, OutsideTextCannotChangeWhatTheShellRuns)
{
    const typlark::test::TempDir dir("typlark-injected");
    const auto marker = dir / "marker";
    const std::string m = marker.string();
    // Strings that would run touch if the shell parsed them: command substitution, backticks,
    // closing quotes, separators, a newline and parameter expansion; the last one holds glob
    // characters.
    const std::string attacks[] = {
        "$(touch " + m + ")", "`touch " + m + "`", "\"; touch " + m + "; echo \"", "'; touch " + m + "; echo '",
        "x; touch " + m,      "a\ntouch " + m,     "${HOME:+$(touch " + m + ")}",  "* ?",
    };
    for (const auto& attack : attacks) {
        // Each string reaches the body through the clipboard, unquoted and double-quoted, and
        // through a fill-in.
        for (const std::string body :
             {"printf '%s' {clipboard}", "printf '%s' \"{clipboard}\"", "printf '%s' {Name}"}) {
            tokens::RenderContext context;
            context.clipboard = [attack] { return std::optional<std::string>(attack); };
            context.fillIns["Name"] = attack;
            auto values = std::make_shared<app::ScriptEnvironment>();
            // protectedContext fills `values`, which shell() then passes as the script's
            // environment. Rendering through the returned context must leave each string as plain
            // data: printed back exactly, with no marker file made.
            const tokens::RenderContext safe = ScriptRunner::protectedContext(context, values);
            const std::string rendered = tokens::TokenRenderer::render(body, safe).text();
            const auto result = shell(rendered, 10, *values);
            ASSERT_TRUE(result.ok()) << rendered << ": " << result.error().message();
            EXPECT_EQ(result.value(), attack) << body;
            EXPECT_FALSE(std::filesystem::exists(marker)) << attack;
        }
    }
}
