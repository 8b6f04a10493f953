// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/Result.h"

namespace typlark::platform {

// One program to run to its end: an argument vector, no shell between.
struct ProcessRequest {
    // The first is the program's absolute path.
    std::vector<std::string> arguments;
    // The whole environment ("NAME=value"); nothing of ours is inherited.
    std::vector<std::string> environment;
    // Past it the program is ended; zero ends it at once.
    std::chrono::duration<double> timeout{0};
    // Output kept from each stream; the rest is read and dropped.
    std::size_t outputLimit = 0;
};

struct ProcessOutcome {
    enum class End { exited, timedOut, stopped };
    End end = End::exited;
    // exited: the exit code, or 128 + the signal that ended it.
    int status = 0;
    std::string output;
    std::string errors;
};

// Runs programs for the expansion's scripts. A run gets stdin from
// /dev/null, a process group of its own, default signal handling with
// nothing blocked, and only the environment it is given. Both streams are
// drained while it runs, so a chatty program never blocks on a full pipe. At
// the time limit, or once stop() ran, the whole group gets SIGTERM and,
// 100 ms later, SIGKILL. A background grandchild that keeps the streams open
// does not hold up the answer once the program itself has ended.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    // Blocks the calling thread until the program ends, is ended, or is
    // stopped; callable from several threads at once. The error is the
    // system's sentence for why it could not start.
    virtual core::Result<ProcessOutcome, std::string> run(const ProcessRequest& request) = 0;
    // Ends every run in flight, and answers every later one `stopped` at
    // once. Callable from any thread.
    virtual void stop() = 0;
};

// posix_spawn, with the child's end seen through a pidfd where the kernel
// has them.
std::unique_ptr<ProcessRunner> makeSpawnProcessRunner();

} // namespace typlark::platform
