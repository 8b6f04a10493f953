// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace typlark::platform {

// A process as it was seen: its pid together with its start time, so that a
// pid reused by a later process is not mistaken for it.
struct ProcessIdentity {
    std::int32_t pid = 0;
    // Clock ticks after boot (/proc/<pid>/stat's starttime).
    std::uint64_t startTime = 0;

    bool operator==(const ProcessIdentity&) const = default;
};

struct ProcessEntry {
    ProcessIdentity id;
    // The short name the kernel keeps (/proc/<pid>/comm).
    std::string name;

    bool operator==(const ProcessEntry&) const = default;
};

// Which graphical session a process belongs to. Empty members are unknown.
struct SessionTag {
    // The logind session (from the process's control group); none for
    // processes outside a session, such as user services.
    std::string logindSession;
    // DISPLAY without its screen number ("unix:0.0" is ":0").
    std::string display;
    std::string waylandDisplay;

    bool operator==(const SessionTag&) const = default;
};

// Whether `theirs` runs in the graphical session of `ours`: nothing known
// about both may differ, and something must be known about both (a process
// with no session and no display reaches no desktop).
bool sameGraphicalSession(const SessionTag& ours, const SessionTag& theirs);

// DISPLAY as SessionTag keeps it.
std::string normalisedDisplay(const std::string& display);

enum class StopSignal { polite, force };

// The processes of the user running Typlark, for the competitor watcher.
class ProcessList {
public:
    virtual ~ProcessList() = default;
    // Every process of this user now running, lowest pid first.
    virtual std::vector<ProcessEntry> userProcesses() const = 0;
    // The pids of every process now running, any user's, lowest first: a
    // listing, no process's files read.
    virtual std::vector<std::int32_t> processIds() const = 0;
    // One process's name and start time; none when it is gone or is not
    // this user's.
    virtual std::optional<ProcessEntry> entryOf(std::int32_t pid) const = 0;
    // The pid the kernel handed out last (any user's): while it stays the
    // same, no process has started. None when it cannot be read.
    virtual std::optional<std::int32_t> newestProcessId() const = 0;
    // Its arguments, empty when it is gone (or has become another process).
    virtual std::vector<std::string> commandLine(const ProcessIdentity& process) const = 0;
    // Its session, none when it is gone.
    virtual std::optional<SessionTag> sessionOf(const ProcessIdentity& process) const = 0;
    // This process's own session.
    virtual SessionTag ownSession() const = 0;
    // SIGTERM (polite) or SIGKILL (force), sent only while the pid still
    // names the same process; false when it is gone or could not be sent.
    virtual bool stop(const ProcessIdentity& process, StopSignal how) = 0;
};

// The Linux list: /proc, signals through a pidfd where the kernel has them.
std::unique_ptr<ProcessList> makeProcProcessList();

} // namespace typlark::platform
