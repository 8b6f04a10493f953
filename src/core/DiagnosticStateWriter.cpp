// SPDX-License-Identifier: GPL-3.0-or-later
#include "DiagnosticStateWriter.h"

#include <utility>

#include "AtomicFile.h"
#include "JSONCoding.h"

namespace typlark::core {

DiagnosticStateWriter::DiagnosticStateWriter(std::filesystem::path file)
    : m_file(std::move(file))
{
    // m_thread is declared last, so every member that run() uses already exists when the thread
    // starts.
    m_thread.start([this] { run(); });
}

DiagnosticStateWriter::~DiagnosticStateWriter()
{
    {
        std::lock_guard lock(m_mutex);
        // The flag is set under the lock so the worker cannot miss it between checking its
        // predicate and going to sleep.
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.joinAll();
}

void DiagnosticStateWriter::submit(const DiagnosticState& state)
{
    {
        std::lock_guard lock(m_mutex);
        m_pending = state;
        // The counter marks each submission so that flush() can wait for it to be written.
        ++m_submitted;
    }
    m_changed.notify_all();
}

void DiagnosticStateWriter::flush()
{
    std::unique_lock lock(m_mutex);
    const std::uint64_t target = m_submitted;
    // The target is taken under the lock. Later submissions do not prolong the wait.
    m_changed.wait(lock, [&] { return m_written >= target; });
}

void DiagnosticStateWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_pending.has_value() || m_stopping; });
        // A pending state is still written after stopping has been asked for, so the destructor's
        // join waits for it.
        if (!m_pending) {
            return; // stopping with nothing left to write
        }
        DiagnosticState state = std::move(*m_pending);
        m_pending.reset();
        // The generation is taken under the same lock as the pickup, so it covers every submission
        // folded into this state.
        const std::uint64_t generation = m_submitted;
        // The lock is released during the write, so submit() never waits on the disk.
        lock.unlock();
        try {
            (void)AtomicFile::write(JSONCoding::encode(state.toJson()), m_file);
        } catch (...) {
            // Out of memory while encoding: the next submission tries again.
        }
        lock.lock();
        // Set even when the write failed, so flush() still returns.
        m_written = generation;
        m_changed.notify_all();
    }
}

} // namespace typlark::core
