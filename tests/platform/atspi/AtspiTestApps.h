// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers for talking to the Qt and GTK3 test applications on the test
// desktop; shared by the AT-SPI integration tests and the benchmark.
#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "WaitUntil.h"
#include "core/Scheduler.h"

namespace typlark::test {

using namespace std::chrono_literals;

inline constexpr auto appTimeout = 20s;

// Names the waitUntil that runs GLib's default context (where AT-SPI
// events arrive) before each look: `waitUntil(runningGLib, done, limit)`.
struct RunningGLib { };
inline constexpr RunningGLib runningGLib;

template <typename Condition> bool waitUntil(RunningGLib, Condition done, std::chrono::milliseconds limit)
{
    return waitUntil(
        [&] {
            while (g_main_context_iteration(nullptr, FALSE)) { }
            return done();
        },
        limit, 5ms);
}

// Runs scheduled tasks on GLib timeouts, in real time.
class GLibScheduler final : public core::Scheduler {
public:
    void post(Task task) override { schedule(0ms, std::move(task)); }
    core::TaskHandle schedule(std::chrono::milliseconds delay, Task task) override
    {
        auto cancelled = std::make_shared<std::atomic<bool>>(false);
        auto entry = std::make_unique<Entry>(Entry{std::move(task), cancelled});
        g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), &GLibScheduler::run, entry.release(),
                           [](gpointer data) { std::unique_ptr<Entry>(static_cast<Entry*>(data)); });
        return core::TaskHandle(cancelled);
    }

private:
    struct Entry {
        Task task;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };
    static gboolean run(gpointer data)
    {
        auto* entry = static_cast<Entry*>(data);
        if (!entry->cancelled->exchange(true)) {
            entry->task();
        }
        return G_SOURCE_REMOVE;
    }
};

inline std::string hex(std::string_view text)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

inline std::string unhex(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        out += static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
    }
    return out;
}

// A test application we started, spoken to line by line over pipes.
class ChildApp {
public:
    explicit ChildApp(std::vector<std::string> argv)
    {
        int toChild[2];
        int fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) {
            return;
        }
        // An application that died must fail the test, not kill it.
        signal(SIGPIPE, SIG_IGN);
        // Built before fork: the child may only call async-signal-safe
        // functions, and GLib has threads running here.
        std::vector<char*> args;
        for (auto& arg : argv) {
            args.push_back(arg.data());
        }
        args.push_back(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            execv(args[0], args.data());
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        m_in = toChild[1];
        m_out = fromChild[0];
    }
    ChildApp(const ChildApp&) = delete;
    ChildApp& operator=(const ChildApp&) = delete;
    ~ChildApp()
    {
        if (m_in >= 0) {
            close(m_in); // the applications quit at the end of their input
        }
        if (m_pid > 0) {
            int status = 0;
            for (int i = 0; i < 200 && waitpid(m_pid, &status, WNOHANG) == 0; ++i) {
                std::this_thread::sleep_for(10ms);
            }
            if (waitpid(m_pid, &status, WNOHANG) == 0) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
            }
        }
        if (m_out >= 0) {
            close(m_out);
        }
    }

    // The next line of output, pumping GLib while waiting; empty on timeout.
    std::string readLine(std::chrono::milliseconds timeout = appTimeout)
    {
        std::string line;
        waitUntil(
            runningGLib,
            [&] {
                while (true) {
                    const auto newline = m_buffer.find('\n');
                    if (newline != std::string::npos) {
                        line = m_buffer.substr(0, newline);
                        m_buffer.erase(0, newline + 1);
                        return true;
                    }
                    pollfd fd{m_out, POLLIN, 0};
                    if (poll(&fd, 1, 0) <= 0) {
                        return false;
                    }
                    char chunk[512];
                    const ssize_t n = read(m_out, chunk, sizeof chunk);
                    if (n <= 0) {
                        return false;
                    }
                    m_buffer.append(chunk, static_cast<std::size_t>(n));
                }
            },
            timeout);
        return line;
    }

    std::string ask(const std::string& command)
    {
        const std::string line = command + "\n";
        if (write(m_in, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            return {};
        }
        return readLine();
    }

    bool running() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
};

} // namespace typlark::test
