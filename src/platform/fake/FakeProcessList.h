// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <utility>

#include "platform/ProcessList.h"

namespace typlark::platform {

// A process table in memory. Stopping a process removes it (when it
// `obeys`) and is recorded either way; a stop aimed at an identity no longer
// in the table is refused, as the Linux list refuses a reused pid.
class FakeProcessList final : public ProcessList {
public:
    struct Process {
        ProcessEntry entry;
        std::vector<std::string> argv;
        SessionTag session;
    };

    std::vector<ProcessEntry> userProcesses() const override
    {
        std::vector<ProcessEntry> entries;
        for (const auto& process : processes) {
            entries.push_back(process.entry);
        }
        std::sort(entries.begin(), entries.end(),
                  [](const ProcessEntry& a, const ProcessEntry& b) { return a.id.pid < b.id.pid; });
        return entries;
    }
    std::vector<std::int32_t> processIds() const override
    {
        std::vector<std::int32_t> pids;
        for (const auto& entry : userProcesses()) {
            pids.push_back(entry.id.pid);
        }
        return pids;
    }
    std::optional<ProcessEntry> entryOf(std::int32_t pid) const override
    {
        ++entryReads;
        const auto it = std::find_if(processes.begin(), processes.end(),
                                     [pid](const Process& p) { return p.entry.id.pid == pid; });
        return it == processes.end() ? std::nullopt : std::optional<ProcessEntry>(it->entry);
    }
    std::optional<std::int32_t> newestProcessId() const override { return newest; }
    std::vector<std::string> commandLine(const ProcessIdentity& id) const override
    {
        const Process* process = find(id);
        return process ? process->argv : std::vector<std::string>();
    }
    std::optional<SessionTag> sessionOf(const ProcessIdentity& id) const override
    {
        const Process* process = find(id);
        return process ? std::optional<SessionTag>(process->session) : std::nullopt;
    }
    SessionTag ownSession() const override { return own; }
    bool stop(const ProcessIdentity& id, StopSignal how) override
    {
        stops.emplace_back(id, how);
        const bool known = find(id) != nullptr;
        if (known && (how == StopSignal::force || obeysPolite)) {
            std::erase_if(processes, [&id](const Process& p) { return p.entry.id == id; });
            return true;
        }
        return known && how == StopSignal::polite && politeSends;
    }

    // Adds a process in our own session.
    void add(std::int32_t pid, std::string name, std::vector<std::string> argv = {}, std::uint64_t startTime = 1)
    {
        processes.push_back({{{pid, startTime}, std::move(name)}, std::move(argv), own});
        ++newest;
    }

    SessionTag own{"2", ":0", ""};
    std::vector<Process> processes;
    // A polite stop ends the process; when not, it is still sent (or refused:
    // politeSends false) and the process stays.
    bool obeysPolite = true;
    bool politeSends = true;
    std::vector<std::pair<ProcessIdentity, StopSignal>> stops;
    // Moves with every add(), as the kernel's newest pid does with every
    // process started.
    std::int32_t newest = 0;
    // How many times one process was read (entryOf).
    mutable int entryReads = 0;

private:
    const Process* find(const ProcessIdentity& id) const
    {
        const auto it = std::find_if(processes.begin(), processes.end(),
                                     [&id](const Process& p) { return p.entry.id == id; });
        return it == processes.end() ? nullptr : &*it;
    }
};

} // namespace typlark::platform
