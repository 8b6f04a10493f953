// SPDX-License-Identifier: GPL-3.0-or-later
#include "OperatingSystem.h"

#include <map>
#include <sstream>
#include <sys/utsname.h>

#include "AtomicFile.h"

namespace typlark::core {

namespace {

// os-release values are shell-like: optionally quoted, with backslash escapes.
std::string unquote(std::string_view value)
{
    // Strips one pair of matching outer quotes, single or double; a lone quote or a mismatched
    // pair such as "abc' is kept as it is. Example: "Debian 12" in double quotes becomes Debian
    // 12.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    std::string out;
    // A backslash is dropped and the character after it is kept literally, so a\"b gives a"b; a
    // backslash at the very end has nothing after it and is kept.
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            ++i;
        }
        out.push_back(value[i]);
    }
    return out;
}

std::map<std::string, std::string> parseOsRelease(std::string_view text)
{
    std::map<std::string, std::string> fields;
    std::size_t start = 0;
    // The `<=` lets a last line without a newline be read. When the text ends in a newline, the
    // final pass sees an empty line and skips it. An empty text gives one empty pass and an empty
    // map.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text.substr(start, end - start);
        const std::size_t eq = line.find('=');
        // Blank lines, comment lines and lines without '=' are skipped. Keys are not trimmed, and
        // a repeated key keeps the later value.
        if (!line.empty() && line.front() != '#' && eq != std::string_view::npos) {
            fields[std::string(line.substr(0, eq))] = unquote(line.substr(eq + 1));
        }
        start = end + 1;
    }
    return fields;
}

std::string readFile(const char* path)
{
    // Reads at most 64 KiB. A missing or unreadable file gives an empty string, which callers
    // treat as "try the next source".
    auto bytes = AtomicFile::readRegular(path, 64 * 1024);
    return bytes ? std::move(bytes).value() : std::string();
}

} // namespace

std::string describeOperatingSystem(std::string_view osRelease, std::string_view kernelName,
                                    std::string_view kernelRelease)
{
    const auto fields = parseOsRelease(osRelease);
    std::string distribution;
    if (auto it = fields.find("PRETTY_NAME"); it != fields.end() && !it->second.empty()) {
        distribution = it->second;
    } else if (auto name = fields.find("NAME"); name != fields.end() && !name->second.empty()) {
        distribution = name->second;
        if (auto version = fields.find("VERSION"); version != fields.end() && !version->second.empty()) {
            distribution += " " + version->second;
        }
    }
    // An empty kernel name falls back to "Linux". An empty release adds nothing, so no trailing
    // space appears.
    std::string kernel(kernelName.empty() ? std::string_view("Linux") : kernelName);
    if (!kernelRelease.empty()) {
        kernel += " ";
        kernel += kernelRelease;
    }
    // Example: NAME=Example OS and VERSION=2 with kernel Linux 6.1 give "Example OS 2; Linux 6.1".
    // With no distribution, only the kernel part is returned.
    return distribution.empty() ? kernel : distribution + "; " + kernel;
}

std::string operatingSystemDescription()
{
    std::string osRelease = readFile("/etc/os-release");
    // /usr/lib/os-release is read only when /etc/os-release is empty or missing.
    if (osRelease.empty()) {
        osRelease = readFile("/usr/lib/os-release");
    }
    struct utsname names { };
    // When uname fails, the kernel part is plain "Linux" with no release.
    if (::uname(&names) != 0) {
        return describeOperatingSystem(osRelease, "Linux", "");
    }
    return describeOperatingSystem(osRelease, names.sysname, names.release);
}

} // namespace typlark::core
