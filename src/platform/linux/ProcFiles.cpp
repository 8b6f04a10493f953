// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/ProcFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace typlark::platform::proc {

namespace {

std::string processPath(std::int32_t pid)
{
    return "/proc/" + std::to_string(pid);
}

} // namespace

// An open failure, such as a process that is gone or a file that cannot be read, gives empty text,
// the same as an empty file.
std::string readText(const std::string& path)
{
    // Plain reads: a process that ends while its file is read makes read()
    // fail (ESRCH), which a stream buffer reports by throwing.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string text;
    char buffer[4096];
    while (true) {
        // Reads until end of file (0); an interrupted read is retried, and any other error stops
        // the loop while keeping what was read so far.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    ::close(fd);
    return text;
}

std::string processName(std::int32_t pid)
{
    std::string name = readText(processPath(pid) + "/comm");
    // comm ends in a newline; trailing newlines and NULs are dropped, so "bash\n" gives "bash".
    while (!name.empty() && (name.back() == '\n' || name.back() == '\0')) {
        name.pop_back();
    }
    return name;
}

std::vector<std::string> commandLine(std::int32_t pid)
{
    const std::string raw = readText(processPath(pid) + "/cmdline");
    std::vector<std::string> argv;
    std::size_t start = 0;
    // Each argument ends in a NUL: "ls\0-l\0" gives {"ls", "-l"}. The final NUL leaves start equal
    // to the size, so no empty argument follows. A last argument without a NUL is still taken to
    // the end.
    while (start < raw.size()) {
        const std::size_t end = raw.find('\0', start);
        argv.push_back(raw.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return argv;
}

bool ownedByUser(std::int32_t pid)
{
    struct stat info { };
    // Compares the owner of the /proc/<pid> folder with the real user id; a process that has ended
    // fails stat and counts as not owned.
    return ::stat(processPath(pid).c_str(), &info) == 0 && info.st_uid == getuid();
}

} // namespace typlark::platform::proc
