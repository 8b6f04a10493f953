// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace typlark::platform {

// The text of one paste, handed to a reader only when it asks. Clipboard
// managers read a new clipboard at once, so only a read that comes after
// the paste chord counts as the paste: one served after `arm`, and, when
// both times are known, asked for with an X timestamp no earlier than an
// input time taken before the chord (an application pastes with the time of
// the key event; a manager asks with the time the clipboard changed).
// Readers may call from any thread.
class LazyStringProvider {
public:
    explicit LazyStringProvider(std::string payload)
        : m_payload(std::move(payload))
    {
    }

    // Called by the clipboard for every read of the text, with the X
    // timestamp the reader gave (none or 0 when it gave none).
    std::string provide(std::optional<std::uint32_t> requestTime = std::nullopt)
    {
        std::lock_guard lock(m_lock);
        if (m_armed && afterChord(requestTime)) {
            m_consumed = true;
        }
        ++m_reads;
        return m_payload;
    }

    // The paste chord has been sent; `chordNotBefore` is an input time taken
    // just before it, when known.
    void arm(std::optional<std::uint32_t> chordNotBefore = std::nullopt)
    {
        std::lock_guard lock(m_lock);
        m_armed = true;
        m_chordNotBefore = chordNotBefore;
    }

    // Adds text at the end (what the user typed ahead of the paste, which
    // is taken out before the chord and goes in again after the text).
    void append(std::string_view more)
    {
        std::lock_guard lock(m_lock);
        m_payload += more;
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

    std::string payload() const
    {
        std::lock_guard lock(m_lock);
        return m_payload;
    }

private:
    bool afterChord(std::optional<std::uint32_t> requestTime) const
    {
        if (!m_chordNotBefore || !requestTime || *requestTime == 0) {
            return true;
        }
        // X time is 32 bits of milliseconds and wraps.
        return static_cast<std::int32_t>(*requestTime - *m_chordNotBefore) >= 0;
    }

    mutable std::mutex m_lock;
    std::string m_payload;
    bool m_armed = false;
    std::optional<std::uint32_t> m_chordNotBefore;
    bool m_consumed = false;
    int m_reads = 0;
};

} // namespace typlark::platform
