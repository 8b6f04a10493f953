// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/expansion/ScriptRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include "core/Unicode.h"

namespace typlark::app {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* shellPath = "/bin/zsh";
constexpr const char* searchPath = "/usr/local/bin:/usr/bin:/bin:/usr/local/sbin:/usr/sbin:/sbin";

std::string homeDirectory()
{
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
        return found->pw_dir;
    }
    return "/";
}

std::string trimmed(const std::string& text)
{
    const char* space = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(space);
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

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

// Reads what is there without blocking; closes the stream at end of file.
void drain(Stream& stream)
{
    std::array<char, 65536> buffer{};
    while (stream.open()) {
        const ssize_t n = ::read(stream.fd.get(), buffer.data(), buffer.size());
        if (n > 0) {
            const std::size_t room = ScriptRunner::outputLimit
                - std::min(stream.data.size(), ScriptRunner::outputLimit);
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

} // namespace

std::string ScriptFailure::message() const
{
    switch (kind) {
    case Kind::timedOut: {
        const double whole = std::isfinite(timeout) ? std::trunc(timeout) : 0.0;
        return "the script did not finish within " + std::to_string(static_cast<long long>(whole)) + " seconds";
    }
    case Kind::exited:
        if (!text.empty()) {
            return "the script said: " + text;
        }
        return "the script exited with code " + std::to_string(status);
    case Kind::couldNotStart:
        return "the script could not start: " + text;
    case Kind::unsupported:
        return std::string(core::word(language)) + " scripts run only on macOS; this snippet cannot run here";
    case Kind::stopped:
        return "the script was stopped because Typlark quit";
    }
    return {};
}

ScriptResult ScriptRunner::execute(core::SnippetScript::Language language, const std::string& body, double timeout,
                                   const ScriptEnvironment& values, int stopFd)
{
    // osascript has no Linux counterpart, and JavaScript for Automation
    // scripts talk to macOS applications: no interpreter here runs them
    // faithfully.
    if (language != core::SnippetScript::Language::shell) {
        ScriptFailure failure;
        failure.kind = ScriptFailure::Kind::unsupported;
        failure.language = language;
        return failure;
    }

    const auto couldNotStart = [](int error) {
        ScriptFailure failure;
        failure.kind = ScriptFailure::Kind::couldNotStart;
        failure.text = std::strerror(error);
        return failure;
    };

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
    std::vector<std::string> environment{std::string("PATH=") + searchPath, "HOME=" + homeDirectory()};
    for (const auto& [name, value] : values) {
        environment.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string program = shellPath;
    std::string dashC = "-c";
    std::string script = body;
    std::array<char*, 4> argv{program.data(), dashC.data(), script.data(), nullptr};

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
    const int spawned = ::posix_spawn(&pid, shellPath, &setup.actions, &setup.attributes, argv.data(), envp.data());
    if (spawned != 0) {
        return couldNotStart(spawned);
    }
    outWrite.reset();
    errWrite.reset();
    ::fcntl(output.fd.get(), F_SETFL, O_NONBLOCK);
    ::fcntl(errors.fd.get(), F_SETFL, O_NONBLOCK);

    const auto deadline = Clock::now()
        + std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double>(std::max(0.0, std::isfinite(timeout) ? timeout : 0.0)));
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
                                  pollfd{pidfd.get(), POLLIN, 0}, pollfd{stopFd, POLLIN, 0}};
        ::poll(fds.data(), fds.size(), int(std::clamp<long long>(left, 0, 60'000)));
        drain(output);
        drain(errors);
        if (fds[3].revents & POLLIN) {
            stopped = true;
            break;
        }
    }

    if (!ended) {
        ::kill(-pid, SIGTERM);
        if (!reapWithin(pid, pidfd.get(), status, std::chrono::milliseconds(100))) {
            ::kill(-pid, SIGKILL);
            reapWithin(pid, pidfd.get(), status, std::chrono::seconds(2));
        }
        // Whatever the group still holds dies with SIGKILL too.
        ::kill(-pid, SIGKILL);
        ScriptFailure failure;
        failure.kind = stopped ? ScriptFailure::Kind::stopped : ScriptFailure::Kind::timedOut;
        failure.timeout = timeout;
        return failure;
    }

    // What the script itself wrote is in the pipes now; a background process
    // that still holds them is not waited for.
    drain(output);
    drain(errors);

    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (code != 0) {
        ScriptFailure failure;
        failure.kind = ScriptFailure::Kind::exited;
        failure.status = code;
        failure.text = trimmed(core::unicode::sanitized(errors.data));
        return failure;
    }
    std::string text = core::unicode::sanitized(output.data);
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

ScriptRunner::ScriptRunner(core::Scheduler& scheduler)
    : m_scheduler(scheduler)
    , m_stopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

ScriptRunner::~ScriptRunner()
{
    stop();
    if (m_stopFd >= 0) {
        ::close(m_stopFd);
    }
}

void ScriptRunner::stop()
{
    m_stopped = true;
    if (m_stopFd >= 0) {
        // Never read: it stays readable for every worker, now and later.
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_stopFd, &one, sizeof one);
    }
    m_workers.joinAll();
}

void ScriptRunner::run(const core::SnippetScript& script, std::string renderedBody, ScriptEnvironment values,
                       std::function<void(ScriptResult)> done)
{
    if (m_stopped) {
        ScriptFailure failure;
        failure.kind = ScriptFailure::Kind::stopped;
        done(failure);
        return;
    }
    // Made here, on the GUI thread, where the guard is checked and revoked.
    auto finish = m_guard.wrap([this, done = std::move(done)](ScriptResult result) {
        if (!m_stopped) {
            done(std::move(result));
        }
    });
    m_workers.start([&scheduler = m_scheduler, stopFd = m_stopFd, language = script.language, timeout = script.timeout,
                     body = std::move(renderedBody), values = std::move(values), finish = std::move(finish)]() mutable {
        auto result = std::make_shared<ScriptResult>(execute(language, body, timeout, values, stopFd));
        scheduler.post([finish = std::move(finish), result]() mutable { finish(std::move(*result)); });
    });
}

tokens::RenderContext ScriptRunner::protectedContext(const tokens::RenderContext& context,
                                                     std::shared_ptr<ScriptEnvironment> values)
{
    const auto reference = [values](std::string value) {
        const std::string name = "TYPLARK_VALUE_" + std::to_string(values->size() + 1);
        values->emplace_back(name, std::move(value));
        return "${" + name + "}";
    };
    tokens::RenderContext result = context;
    for (auto& capture : result.captures) {
        capture = reference(capture);
    }
    for (auto& [name, capture] : result.namedCaptures) {
        capture = reference(capture);
    }
    for (auto& [name, answer] : result.fillIns) {
        answer = reference(answer);
    }
    result.clipboard = [reader = context.clipboard, reference]() -> std::optional<std::string> {
        auto text = reader ? reader() : std::nullopt;
        if (!text) {
            return std::nullopt;
        }
        return reference(std::move(*text));
    };
    return result;
}

} // namespace typlark::app
