// SPDX-License-Identifier: GPL-3.0-or-later
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>

#include "platform/ProcessList.h"
#include "platform/linux/ProcFiles.h"

namespace typlark::platform {

namespace {

// Plain reads (a stream buffer throws when the process ends mid-read).
std::string readFile(const std::string& path)
{
    return proc::readText(path);
}

// The name and start time from /proc/<pid>/stat; the name sits in brackets
// and may itself hold spaces and brackets, so the fields after it are
// counted from the last ')'.
std::optional<ProcessEntry> readStat(std::int32_t pid)
{
    // Empty text from a gone process finds no brackets and gives nullopt. The name runs from the
    // first '(' to the last ')', so "12 (a) b) S …" gives the name "a) b".
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t open = stat.find('(');
    const std::size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return std::nullopt;
    }
    ProcessEntry entry;
    entry.id.pid = pid;
    entry.name = stat.substr(open + 1, close - open - 1);
    // After ')' come state (field 3) … starttime (field 22).
    std::size_t at = close + 1;
    // at starts on the space before the state. Each pass moves it to the next space, so after the
    // passes for fields 3 to 21 it sits on the space before field 22.
    for (int field = 3; field < 22; ++field) {
        at = stat.find(' ', at + 1);
        if (at == std::string::npos) {
            return std::nullopt;
        }
    }
    const char* begin = stat.data() + at + 1;
    // from_chars stops at the space after the number; no digits at that point means a malformed
    // line.
    const auto [end, error] = std::from_chars(begin, stat.data() + stat.size(), entry.id.startTime);
    if (error != std::errc() || end == begin) {
        return std::nullopt;
    }
    return entry;
}

bool stillSame(const ProcessIdentity& process)
{
    // Reads the stat again and compares the identity just read with the one given; a process that
    // has ended reads as nullopt and so is never the same.
    const auto now = readStat(process.pid);
    return now && now->id == process;
}

// "session-3.scope" in the control group path names the logind session.
std::string logindSession(const std::string& cgroup)
{
    const std::size_t at = cgroup.find("/session-");
    if (at == std::string::npos) {
        return {};
    }
    // 9 is the length of "/session-": "/user.slice/session-3.scope" gives "3", and no ".scope"
    // after it gives an empty name.
    const std::size_t start = at + 9;
    const std::size_t end = cgroup.find(".scope", start);
    return end == std::string::npos ? std::string() : cgroup.substr(start, end - start);
}

std::string environmentValue(const std::string& environ, std::string_view name)
{
    std::size_t start = 0;
    while (start < environ.size()) {
        std::size_t end = environ.find('\0', start);
        if (end == std::string::npos) {
            end = environ.size();
        }
        const std::string_view entry(environ.data() + start, end - start);
        // An entry must be longer than the name and have '=' right after it, so DISPLAY does not
        // match "DISPLAYX=1". The first match wins, and "DISPLAY=" yields an empty value.
        if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
            return std::string(entry.substr(name.size() + 1));
        }
        start = end + 1;
    }
    return {};
}

SessionTag tagFrom(const std::string& cgroup, const std::string& display, const std::string& wayland)
{
    // normalisedDisplay is applied only to a non-empty display; an empty one stays empty.
    return {logindSession(cgroup), display.empty() ? std::string() : normalisedDisplay(display), wayland};
}

class ProcProcessList final : public ProcessList {
public:
    std::vector<ProcessEntry> userProcesses() const override
    {
        std::vector<ProcessEntry> found;
        // entryOf leaves out processes that are not ours, or that ended between listing and
        // reading.
        for (const std::int32_t pid : processIds()) {
            if (auto process = entryOf(pid)) {
                found.push_back(std::move(*process));
            }
        }
        return found;
    }

    std::vector<std::int32_t> processIds() const override
    {
        std::vector<std::int32_t> found;
        std::error_code error;
        // The error_code overload turns an unreadable /proc into an empty list instead of
        // throwing. Names such as "self" fail the whole-name parse and are skipped.
        for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
            const std::string pidText = entry.path().filename().string();
            std::int32_t pid = 0;
            const auto [end, parseError] = std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid);
            if (parseError == std::errc() && end == pidText.data() + pidText.size() && pid > 0) {
                found.push_back(pid);
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    std::optional<ProcessEntry> entryOf(std::int32_t pid) const override
    {
        // If the process ends after the owner check, readStat reads nothing and gives nullopt.
        return pid > 0 && proc::ownedByUser(pid) ? readStat(pid) : std::nullopt;
    }

    std::optional<std::int32_t> newestProcessId() const override
    {
        // "0.20 0.18 0.12 1/80 11206": the last field.
        const std::string loadavg = readFile("/proc/loadavg");
        // The file ends in a newline; from_chars stops there, so "1/80 11206\n" gives 11206.
        const std::size_t space = loadavg.find_last_of(' ');
        if (space == std::string::npos) {
            return std::nullopt;
        }
        std::int32_t pid = 0;
        const char* begin = loadavg.data() + space + 1;
        const auto [end, error] = std::from_chars(begin, loadavg.data() + loadavg.size(), pid);
        if (error != std::errc() || end == begin) {
            return std::nullopt;
        }
        return pid;
    }

    std::vector<std::string> commandLine(const ProcessIdentity& process) const override
    {
        std::vector<std::string> argv = proc::commandLine(process.pid);
        // argv is read before the identity check. If the pid passed to another process meanwhile,
        // the start time no longer matches and the arguments are dropped.
        return stillSame(process) ? argv : std::vector<std::string>();
    }

    std::optional<SessionTag> sessionOf(const ProcessIdentity& process) const override
    {
        const std::string folder = "/proc/" + std::to_string(process.pid);
        const std::string environ = readFile(folder + "/environ");
        const SessionTag tag = tagFrom(readFile(folder + "/cgroup"), environmentValue(environ, "DISPLAY"),
                                       environmentValue(environ, "WAYLAND_DISPLAY"));
        // The check comes after the reads, so a tag read from a reused pid is not returned.
        if (!stillSame(process)) {
            return std::nullopt;
        }
        return tag;
    }

    SessionTag ownSession() const override
    {
        // getenv returns null for an unset variable, which becomes an empty string here.
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        return tagFrom(readFile("/proc/self/cgroup"), display ? display : "", wayland ? wayland : "");
    }

    bool stop(const ProcessIdentity& process, StopSignal how) override
    {
        if (process.pid <= 0) {
            return false;
        }
        const int number = how == StopSignal::polite ? SIGTERM : SIGKILL;
        // A pidfd pins the process: checked, then signalled, with no window
        // for the pid to pass to another process in between.
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, process.pid, 0));
        // ENOSYS means the kernel has no pidfd, so the code falls back to a check followed by
        // kill, with a window between them. Any other failure, such as the process being gone,
        // gives false.
        if (pidfd < 0) {
            if (errno != ENOSYS) {
                return false;
            }
            return stillSame(process) && ::kill(process.pid, number) == 0;
        }
        // The check runs while the pidfd is held, so the signal reaches the same process that
        // passed the check.
        const bool sent = stillSame(process) && ::syscall(SYS_pidfd_send_signal, pidfd, number, nullptr, 0) == 0;
        ::close(pidfd);
        return sent;
    }
};

} // namespace

std::unique_ptr<ProcessList> makeProcProcessList()
{
    return std::make_unique<ProcProcessList>();
}

} // namespace typlark::platform
