// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What /proc tells about a process; the secure-input monitor and the
// competitor watcher both read it.
namespace typlark::platform::proc {

// The process's short name (/proc/<pid>/comm), empty when it is gone.
std::string processName(std::int32_t pid);

// Its arguments (/proc/<pid>/cmdline), empty for kernel threads and gone
// processes.
std::vector<std::string> commandLine(std::int32_t pid);

// A file read whole; what was read before an error (a process that ends
// mid-read), empty when it cannot be opened.
std::string readText(const std::string& path);

// Whether the process belongs to the user running this one.
bool ownedByUser(std::int32_t pid);

} // namespace typlark::platform::proc
