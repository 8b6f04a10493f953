// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers for tests and benchmarks that drive real applications on the test
// desktop (scripts/test-desktop.sh): child processes that are always
// stopped, bounded waits for windows, focus and files.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace typlark::testing {

// A child process with a pipe to its standard input; stopped (TERM, then
// KILL) when dropped.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool running() const { return m_pid > 0; }
    int pid() const { return m_pid; }
    // True once the process has ended on its own.
    bool exited();
    void send(const std::string& line);
    void stop();

private:
    int m_pid = -1;
    int m_stdin = -1;
};

// An X server of the test's own (Xvfb), for tests that take the server away
// from what uses it while the desktop's stays up.
class PrivateXServer {
public:
    // `name` names its scratch folder.
    explicit PrivateXServer(const std::string& name);
    // ":N"; empty when the server did not come up.
    const std::string& display() const { return m_display; }
    void stop() { m_server.stop(); }

private:
    std::string m_displayFile;
    ChildProcess m_server;
    std::string m_display;
};

// Runs a shell command with a time limit and returns its standard output;
// none when it failed or timed out.
std::optional<std::string> run(const std::string& command, int timeoutSeconds = 10);

// Polls until `ready` is true or the time is up (integration tests only).
bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit,
               std::chrono::milliseconds step = std::chrono::milliseconds(5));

std::optional<std::string> readFile(const std::string& path);

// The id of the window with exactly this title, waiting for it to be mapped
// while `owner` (when given) is still running.
std::optional<std::string> waitForWindow(const std::string& title, ChildProcess* owner = nullptr,
                                         std::chrono::milliseconds limit = std::chrono::seconds(20));
// Gives the window X keyboard focus: activates it through the window
// manager, or sets the focus directly when there is none.
bool focusWindow(const std::string& windowId);

// A fresh scratch folder under the build's test output.
std::string scratchDir(const std::string& name);

} // namespace typlark::testing
