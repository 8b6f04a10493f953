// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

#include "DiagnosticState.h"
#include "WorkerThreads.h"

namespace typlark::core {

// Writes state.json on its own thread. An atomic replace of a file costs
// from a tenth of a millisecond to several milliseconds on a journaling file
// system (the rename makes it write the new data out), too much for every
// expansion on the caller's thread. Submitting only hands over a copy;
// submissions that arrive while a write runs are folded into the next one,
// so the file always ends at the latest state. Failed writes are dropped:
// the next one writes the whole record again.
class DiagnosticStateWriter {
public:
    explicit DiagnosticStateWriter(std::filesystem::path file);
    // Writes what is still pending, then stops.
    ~DiagnosticStateWriter();

    DiagnosticStateWriter(const DiagnosticStateWriter&) = delete;
    DiagnosticStateWriter& operator=(const DiagnosticStateWriter&) = delete;

    void submit(const DiagnosticState& state);
    // Returns once every state submitted before the call has been written
    // (or its write has failed).
    void flush();

private:
    void run();

    const std::filesystem::path m_file;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<DiagnosticState> m_pending;
    std::uint64_t m_submitted = 0;
    std::uint64_t m_written = 0;
    bool m_stopping = false;
    WorkerThreads m_thread;
};

} // namespace typlark::core
