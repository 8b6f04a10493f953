// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/ProcFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace typlark::platform::proc {

namespace {

std::string processPath(std::int32_t pid)
{
    return "/proc/" + std::to_string(pid);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

std::string processName(std::int32_t pid)
{
    std::string name = readFile(processPath(pid) + "/comm");
    while (!name.empty() && (name.back() == '\n' || name.back() == '\0')) {
        name.pop_back();
    }
    return name;
}

std::vector<std::string> commandLine(std::int32_t pid)
{
    const std::string raw = readFile(processPath(pid) + "/cmdline");
    std::vector<std::string> argv;
    std::size_t start = 0;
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
    return ::stat(processPath(pid).c_str(), &info) == 0 && info.st_uid == getuid();
}

} // namespace typlark::platform::proc
