// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <mutex>
#include <string>

namespace typlark::platform {

// The text of one paste, handed to a reader only when it asks. Clipboard
// managers read a new clipboard at once, so only a read made after the paste
// chord was sent (`arm`) counts as the paste. Readers may call from any
// thread.
class LazyStringProvider {
public:
    explicit LazyStringProvider(std::string payload) : m_payload(std::move(payload)) {}

    // Called by the clipboard for every read of the text.
    const std::string& provide()
    {
        std::lock_guard lock(m_lock);
        if (m_armed) {
            m_consumed = true;
        }
        ++m_reads;
        return m_payload;
    }

    // The paste chord has been sent; reads from now on are the paste.
    void arm()
    {
        std::lock_guard lock(m_lock);
        m_armed = true;
    }

    bool consumed() const
    {
        std::lock_guard lock(m_lock);
        return m_consumed;
    }

    int reads() const
    {
        std::lock_guard lock(m_lock);
        return m_reads;
    }

    const std::string& payload() const { return m_payload; }

private:
    mutable std::mutex m_lock;
    const std::string m_payload;
    bool m_armed = false;
    bool m_consumed = false;
    int m_reads = 0;
};

} // namespace typlark::platform
