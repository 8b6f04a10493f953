// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/fake/FakeKeyTap.h"

namespace typlark::platform {

void FakeKeyTap::start()
{
    // A start while running does nothing and is not counted, so `starts` counts only real
    // attempts.
    if (m_running) {
        return;
    }
    ++starts;
    // A refused start reports its status and then started(false, listen), and leaves the tap
    // stopped, so a later start() can try again.
    if (refuse) {
        if (m_status) {
            m_status("the keyboard listener could not start");
        }
        if (m_started) {
            m_started(false, Mode::listen);
        }
        return;
    }
    m_running = true;
    m_mode = startMode;
    if (m_status) {
        m_status(std::string("keystroke tap created (") + toRaw(m_mode) + ") on thread fake");
    }
    if (m_started) {
        m_started(true, m_mode);
    }
}

void FakeKeyTap::stop()
{
    // A stop while already stopped does nothing, so no second exit status is reported.
    if (!m_running) {
        return;
    }
    m_running = false;
    if (m_status) {
        m_status("keystroke tap run loop exited");
    }
}

KeyDecision FakeKeyTap::key(KeyEvent event)
{
    // The held flag is always set here, overriding the caller's value: it is true only while the
    // tap runs in active mode. Without a handler, the key passes.
    event.held = m_running && m_mode == Mode::active;
    return m_handler ? m_handler(event) : KeyDecision::pass;
}

} // namespace typlark::platform
