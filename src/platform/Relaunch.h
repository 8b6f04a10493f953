// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

namespace typlark::platform {

// Starting a new copy of Typlark once this one has quit (linux/Relaunch.cpp).

// Starts `executable` once the process `pid` has ended (waiting for it at
// most 15 s), through a detached shell; false when the shell could not be
// started.
bool startAfterExit(const std::string& executable, std::int64_t pid);

// The shell script that waits and starts it (TYPLARK_PID, TYPLARK_APP).
std::string relaunchScript();

} // namespace typlark::platform
