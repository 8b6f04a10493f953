// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesktopHarness.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace typlark::testing {

ChildProcess::ChildProcess(const std::vector<std::string>& argv)
{
    int pipeFds[2];
    if (argv.empty() || ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return;
    }
    // Built before the fork: the parent may have other threads, so the
    // child must not allocate before exec.
    std::vector<char*> args;
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[0], STDIN_FILENO);
        // Its own process group, so stopping it stops what it started.
        ::setpgid(0, 0);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipeFds[0]);
    if (pid < 0) {
        ::close(pipeFds[1]);
        return;
    }
    m_pid = pid;
    m_stdin = pipeFds[1];
}

ChildProcess::~ChildProcess()
{
    stop();
}

bool ChildProcess::exited()
{
    if (m_pid <= 0) {
        return true;
    }
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return true;
    }
    return false;
}

void ChildProcess::send(const std::string& line)
{
    if (m_stdin >= 0) {
        const auto text = line + "\n";
        [[maybe_unused]] const auto written = ::write(m_stdin, text.data(), text.size());
    }
}

void ChildProcess::stop()
{
    if (m_stdin >= 0) {
        ::close(m_stdin);
        m_stdin = -1;
    }
    if (m_pid <= 0) {
        return;
    }
    ::kill(-m_pid, SIGTERM);
    ::kill(m_pid, SIGTERM);
    int status = 0;
    const bool gone = waitUntil([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; },
                                std::chrono::milliseconds(3000), std::chrono::milliseconds(10));
    if (!gone) {
        ::kill(-m_pid, SIGKILL);
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
    }
    m_pid = -1;
}

std::optional<std::string> run(const std::string& command, int timeoutSeconds)
{
    const auto full = "timeout -k 2 " + std::to_string(timeoutSeconds) + " sh -c '" + command + "' </dev/null";
    FILE* pipe = ::popen(full.c_str(), "r");
    if (!pipe) {
        return std::nullopt;
    }
    std::string out;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    if (status != 0) {
        return std::nullopt;
    }
    return out;
}

bool waitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit, std::chrono::milliseconds step)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        if (ready()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(step);
    }
}

std::optional<std::string> readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::stringstream buffer;
    buffer << file.rdbuf();
    return buffer.str();
}

std::optional<std::string> waitForWindow(const std::string& title, ChildProcess* owner, std::chrono::milliseconds limit)
{
    std::optional<std::string> id;
    waitUntil(
        [&] {
            if (owner && owner->exited()) {
                return true;
            }
            auto out = run("xdotool search --onlyvisible --limit 1 --name \"^" + title + "$\"", 5);
            if (!out) {
                return false;
            }
            while (!out->empty() && (out->back() == '\n' || out->back() == ' ')) {
                out->pop_back();
            }
            if (!out->empty()) {
                id = *out;
            }
            return id.has_value();
        },
        limit, std::chrono::milliseconds(50));
    return id;
}

bool focusWindow(const std::string& windowId)
{
    // Under a window manager the window is activated, as a click on it
    // would (the manager hands the focus back to the window it thinks is
    // active otherwise); without one the focus is set directly.
    if (run("xdotool windowactivate --sync " + windowId, 10)) {
        return true;
    }
    return run("xdotool windowfocus --sync " + windowId, 10).has_value();
}

PrivateXServer::PrivateXServer(const std::string& name)
    : m_displayFile(scratchDir(name) + "/display")
    , m_server({"/bin/sh", "-c", "exec Xvfb -displayfd 3 -nolisten tcp -screen 0 320x200x24 3>'" + m_displayFile + "'"})
{
    std::string display;
    if (waitUntil(
            [&] {
                display = readFile(m_displayFile).value_or("");
                return !display.empty() && display.back() == '\n';
            },
            std::chrono::seconds(20))) {
        display.pop_back();
        m_display = ":" + display;
    }
}

std::string scratchDir(const std::string& name)
{
    const auto dir = std::filesystem::path(TYPLARK_TEST_OUTPUT) / "platform"
        / (name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

} // namespace typlark::testing
