// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace typlark::core {

// The running system in one line for the launch record, such as
// "Debian GNU/Linux 12 (bookworm); Linux 6.1.0-18-amd64": the distribution
// from os-release and the kernel from uname.
std::string operatingSystemDescription();

// The same line from an os-release text and uname's system name and release.
// Uses PRETTY_NAME, else NAME and VERSION, else the kernel alone.
std::string describeOperatingSystem(std::string_view osRelease, std::string_view kernelName,
                                    std::string_view kernelRelease);

} // namespace typlark::core
