// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunningTyplark.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>

namespace typlark::test {

namespace {

// Returns nullopt for an unset variable, which keeps unset distinct from set-but-empty.
std::optional<std::string> env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// With a value, sets the variable and overwrites any old one; without a value, removes it.
void put(const char* name, const std::optional<std::string>& value)
{
    value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
}

} // namespace

// The initializers run in member order, so m_home is set before m_root reads it. With
// Library::dataHome the root is <home>/data/Typlark, inside dataHome(); otherwise it is
// <home>/library.
RunningTyplark::RunningTyplark(std::string executable, const std::string& name, Library library)
    : m_executable(std::move(executable))
    , m_library(library)
    , m_home(scratchDir(name))
    , m_root(library == Library::dataHome ? m_home + "/data/Typlark" : m_home + "/library")
{
    // Overrides the executable passed in. A later setExecutable() still takes precedence over
    // this.
    if (const auto other = env("TYPLARK_UNDER_TEST")) {
        m_executable = *other;
    }
    // The folders exist from construction, so a test can write the library and desktop entries
    // before start().
    std::filesystem::create_directories(m_root);
    std::filesystem::create_directories(dataHome());
    std::filesystem::create_directories(configHome());
}

RunningTyplark::~RunningTyplark()
{
    // The process is dropped first, so the log and standard error read below are those of a child
    // that is no longer running. The saved variables are then put back in reverse order, and each
    // unexpected error line becomes a separate non-fatal failure.
    m_process.reset();
    // Put the test's environment back, the first value last.
    for (auto saved = m_saved.rbegin(); saved != m_saved.rend(); ++saved) {
        put(saved->first.c_str(), saved->second);
    }
    for (const auto& line : unexpectedErrors()) {
        ADD_FAILURE() << "typlark logged an error the test did not expect: " << line;
    }
    const auto said = errors();
    // Standard error is printed only when the test has failed, counting the failures added just
    // above.
    if (::testing::Test::HasFailure() && !said.empty()) {
        std::cerr << "typlark's standard error:\n" << said;
    }
}

void RunningTyplark::setTestEnv(const char* name, const std::optional<std::string>& value)
{
    // The current value is saved before it changes, with nullopt for an unset variable, so the
    // destructor can restore it.
    m_saved.emplace_back(name, env(name));
    put(name, value);
}

// Only recorded here; it is applied by environment() to each copy started afterwards.
void RunningTyplark::setEnv(const std::string& name, const std::optional<std::string>& value)
{
    m_changes.emplace_back(name, value);
}

EnvironmentChanges RunningTyplark::environment(const TyplarkStart& how) const
{
    // A nullopt entry removes the variable in the child, and a later entry for the same name wins.
    // So m_changes, appended last, override these defaults, and the library's root is named only
    // for Library::ownRoot.
    EnvironmentChanges changes = {
        {"HOME", m_home},
        {"XDG_DATA_HOME", dataHome()},
        {"XDG_CONFIG_HOME", configHome()},
        {"TYPLARK_STORE_ROOT", m_library == Library::ownRoot ? std::optional<std::string>(m_root) : std::nullopt},
        {"TYPLARK_OPEN", how.open.empty() ? std::nullopt : std::optional<std::string>(how.open)},
    };
    if (how.accessible) {
        changes.emplace_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    }
    changes.insert(changes.end(), m_changes.begin(), m_changes.end());
    return changes;
}

bool RunningTyplark::start(const TyplarkStart& how)
{
    // The m_saved.empty() check means a second start() does not save this copy's own values as the
    // originals to restore.
    if (m_library == Library::dataHome && m_saved.empty()) {
        setTestEnv("XDG_DATA_HOME", dataHome());
        setTestEnv("XDG_CONFIG_HOME", configHome());
        // Neither may lead a second copy elsewhere.
        setTestEnv("TYPLARK_STORE_ROOT", std::nullopt);
        setTestEnv("TYPLARK_OPEN", std::nullopt);
    }
    // The launcher words come first, then the executable, then its arguments. For example,
    // launcher {"unshare", "-n"} runs "unshare -n <executable> <arguments>".
    std::vector<std::string> argv = how.launcher;
    argv.push_back(m_executable);
    argv.insert(argv.end(), how.arguments.begin(), how.arguments.end());
    m_process = std::make_unique<ChildProcess>(argv, environment(how), m_home + "/stderr.txt");
    // Reads the log every 20 ms until every readyWhen line appears in it. With readyWhen empty,
    // all_of() is true on the first look.
    m_ready = waitUntil(
        [&] {
            const auto text = log();
            return std::all_of(how.readyWhen.begin(), how.readyWhen.end(),
                               [&](const std::string& line) { return text.find(line) != std::string::npos; });
        },
        how.within, std::chrono::milliseconds(20));
    return m_ready;
}

std::optional<int> RunningTyplark::quit(std::chrono::milliseconds limit)
{
    // Gives nullopt when nothing was started or terminate() did not end the process within
    // `limit`.
    if (!m_process || !m_process->terminate(limit)) {
        return std::nullopt;
    }
    return m_process->exitCode();
}

std::optional<int> RunningTyplark::waitForExit(std::chrono::milliseconds limit)
{
    if (!m_process || !waitUntil([&] { return m_process->exited(); }, limit, std::chrono::milliseconds(10))) {
        return std::nullopt;
    }
    return m_process->exitCode();
}

std::string RunningTyplark::log() const
{
    // Without a log file yet, the log is empty.
    return readFile(m_root + "/diagnostics/flight.jsonl").value_or("");
}

std::size_t RunningTyplark::count(const std::string& needle) const
{
    const auto text = log();
    std::size_t n = 0;
    // Searching again from at + 1 counts overlapping matches: "aa" occurs 2 times in "aaa".
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++n;
    }
    return n;
}

std::string RunningTyplark::errors() const
{
    return readFile(m_home + "/stderr.txt").value_or("");
}

// Only lines containing "kind":"error" count as errors. One that contains any expectError() text
// is left out.
std::vector<std::string> RunningTyplark::unexpectedErrors() const
{
    std::vector<std::string> found;
    std::istringstream lines(log());
    for (std::string line; std::getline(lines, line);) {
        if (line.find("\"kind\":\"error\"") == std::string::npos) {
            continue;
        }
        const bool expected = std::any_of(
            m_expectedErrors.begin(), m_expectedErrors.end(),
            [&](const std::string& text) { return line.find(text) != std::string::npos; });
        if (!expected) {
            found.push_back(line);
        }
    }
    return found;
}

// The second copy gets this copy's environment and m_changes, writes to the same stderr.txt, and
// is never waited on for readiness. Only whether it exits within `limit` is reported.
bool RunningTyplark::open(const std::string& request, std::chrono::milliseconds limit) const
{
    TyplarkStart how;
    if (request.starts_with("typlark://")) {
        how.arguments = {request};
    } else {
        how.open = request;
    }
    std::vector<std::string> argv = {m_executable};
    argv.insert(argv.end(), how.arguments.begin(), how.arguments.end());
    ChildProcess second(argv, environment(how), m_home + "/stderr.txt");
    return waitUntil([&] { return second.exited(); }, limit);
}

Finished RunningTyplark::runAnother(const std::vector<std::string>& arguments, const EnvironmentChanges& changes,
                                    std::chrono::milliseconds limit) const
{
    // Each copy's words in a file of its own.
    static std::atomic<int> copies = 0;
    // The counter is shared by every RunningTyplark in the test process, so the files run
    // stderr-1.txt, stderr-2.txt and so on, and are never reused.
    const auto errorFile = m_home + "/stderr-" + std::to_string(++copies) + ".txt";
    // Starts from the defaults of an empty TyplarkStart (no open request, no accessibility). The
    // caller's changes come after them and so win.
    EnvironmentChanges all = environment({});
    all.insert(all.end(), changes.begin(), changes.end());
    std::vector<std::string> argv = {m_executable};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildProcess another(argv, all, errorFile);
    Finished finished;
    // exitCode stays empty when the copy did not end within `limit`.
    if (waitUntil([&] { return another.exited(); }, limit, std::chrono::milliseconds(10))) {
        finished.exitCode = another.exitCode();
    }
    // stop() is called before the file is read, whether or not the copy ended in time.
    another.stop();
    finished.errors = readFile(errorFile).value_or("");
    return finished;
}

} // namespace typlark::test
