// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/ProcessRunner.h"

namespace typlark::platform {

namespace {

using Clock = std::chrono::steady_clock;

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    Fd(Fd&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    Fd& operator=(Fd&& other) noexcept
    {
        reset();
        m_fd = std::exchange(other.m_fd, -1);
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    void reset()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

struct Stream {
    Fd fd;
    std::string data;
    bool open() const { return fd.get() >= 0; }
};

// Reads what is there without blocking, keeping up to `limit`; closes the
// stream at end of file.
void drain(Stream& stream, std::size_t limit)
{
    std::array<char, 65536> buffer{};
    while (stream.open()) {
        const ssize_t n = ::read(stream.fd.get(), buffer.data(), buffer.size());
        if (n > 0) {
            const std::size_t room = limit - std::min(stream.data.size(), limit);
            stream.data.append(buffer.data(), std::min<std::size_t>(std::size_t(n), room));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        stream.fd.reset(); // end of file or a failed read: what we have is the output
    }
}

// A descriptor that becomes readable when the child ends (Linux 5.3 and
// later); -1 where the kernel has none.
int openPidfd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Waits up to `limit` for the child to end; true when it has been reaped.
// Sleeps on the pidfd; without one, looks every 20 ms.
bool reapWithin(pid_t pid, int pidfd, int& status, std::chrono::milliseconds limit)
{
    const auto end = Clock::now() + limit;
    while (true) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) {
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) {
            return false;
        }
        pollfd fd{pidfd, POLLIN, 0};
        ::poll(&fd, pidfd >= 0 ? 1 : 0, int(pidfd >= 0 ? left : std::min<long long>(left, 20)));
    }
}

class SpawnSetup {
public:
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
};

class SpawnProcessRunner final : public ProcessRunner {
public:
    SpawnProcessRunner()
        : m_stopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
    }

    core::Result<ProcessOutcome, std::string> run(const ProcessRequest& request) override;

    void stop() override
    {
        m_stopped = true;
        if (m_stopFd.get() >= 0) {
            // Never read: it stays readable for every run, now and later.
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(m_stopFd.get(), &one, sizeof one);
        }
    }

private:
    // Readable once stop() ran: wakes every run's wait at once.
    Fd m_stopFd;
    std::atomic<bool> m_stopped = false;
};

core::Result<ProcessOutcome, std::string> SpawnProcessRunner::run(const ProcessRequest& request)
{
    if (m_stopped) {
        ProcessOutcome outcome;
        outcome.end = ProcessOutcome::End::stopped;
        return outcome;
    }
    const auto couldNotStart = [](int error) { return std::string(std::strerror(error)); };
    if (request.arguments.empty()) {
        return couldNotStart(EINVAL);
    }

    std::array<int, 2> out{-1, -1};
    std::array<int, 2> err{-1, -1};
    if (::pipe2(out.data(), O_CLOEXEC) != 0) {
        return couldNotStart(errno);
    }
    Stream output{Fd(out[0]), {}};
    Fd outWrite(out[1]);
    if (::pipe2(err.data(), O_CLOEXEC) != 0) {
        return couldNotStart(errno);
    }
    Stream errors{Fd(err[0]), {}};
    Fd errWrite(err[1]);

    // Everything the child needs is built before the spawn.
    std::vector<std::string> environment = request.environment;
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> arguments = request.arguments;
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, outWrite.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, errWrite.get(), STDERR_FILENO);
    // Its own process group, so a time-out stops everything it started; and
    // default signal handling with nothing blocked, whatever our threads use.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigfillset(&defaults);
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), envp.data());
    if (spawned != 0) {
        return couldNotStart(spawned);
    }
    outWrite.reset();
    errWrite.reset();
    ::fcntl(output.fd.get(), F_SETFL, O_NONBLOCK);
    ::fcntl(errors.fd.get(), F_SETFL, O_NONBLOCK);

    const double seconds = request.timeout.count();
    const auto deadline = Clock::now()
        + std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double>(std::max(0.0, std::isfinite(seconds) ? seconds : 0.0)));
    const Fd pidfd(openPidfd(pid));
    int status = 0;
    bool ended = false;
    bool stopped = false;
    while (true) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            ended = true;
            break;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            break;
        }
        // Sleep until output, the child's end, a stop or the deadline.
        long long left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        if (pidfd.get() < 0) {
            left = std::min<long long>(left, 20);
        }
        std::array<pollfd, 4> fds{pollfd{output.fd.get(), POLLIN, 0}, pollfd{errors.fd.get(), POLLIN, 0},
                                  pollfd{pidfd.get(), POLLIN, 0}, pollfd{m_stopFd.get(), POLLIN, 0}};
        ::poll(fds.data(), fds.size(), int(std::clamp<long long>(left, 0, 60'000)));
        drain(output, request.outputLimit);
        drain(errors, request.outputLimit);
        if (fds[3].revents & POLLIN) {
            stopped = true;
            break;
        }
    }

    ProcessOutcome outcome;
    if (!ended) {
        ::kill(-pid, SIGTERM);
        if (!reapWithin(pid, pidfd.get(), status, std::chrono::milliseconds(100))) {
            ::kill(-pid, SIGKILL);
            reapWithin(pid, pidfd.get(), status, std::chrono::seconds(2));
        }
        // Whatever the group still holds dies with SIGKILL too.
        ::kill(-pid, SIGKILL);
        outcome.end = stopped ? ProcessOutcome::End::stopped : ProcessOutcome::End::timedOut;
        return outcome;
    }

    // What the program itself wrote is in the pipes now; a background
    // process that still holds them is not waited for.
    drain(output, request.outputLimit);
    drain(errors, request.outputLimit);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.output = std::move(output.data);
    outcome.errors = std::move(errors.data);
    return outcome;
}

} // namespace

std::unique_ptr<ProcessRunner> makeSpawnProcessRunner()
{
    return std::make_unique<SpawnProcessRunner>();
}

} // namespace typlark::platform
