// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/KeyTap.h"

namespace typlark::platform {

// A keyboard listener driven by hand: start() reports at once (running in
// the mode set beforehand, or refused), and key() hands one event to the
// handler as the listener's thread would.
class FakeKeyTap final : public KeyTap {
public:
    void setHandler(Handler handler) override { m_handler = std::move(handler); }
    void setOnStatus(StatusHandler handler) override { m_status = std::move(handler); }
    void setOnStarted(StartedHandler handler) override { m_started = std::move(handler); }

    void start() override;
    void stop() override;
    bool isRunning() const override { return m_running; }
    Mode mode() const override { return m_mode; }
    int recoveryCount() const override { return 0; }
    void setHeldCharacters(const std::vector<std::string>& characters) override { held = characters; }
    void setUndoHeld(bool value) override { undoHeld = value; }
    bool waitForMark(std::uint32_t mark, std::chrono::milliseconds) override
    {
        marksAsked.push_back(mark);
        return catchesUp;
    }

    void holdKeyboard() override { hold("hold"); }
    void releaseKeyboard(std::uint32_t afterMark) override { hold("release after " + std::to_string(afterMark)); }

    // One key-down; the event is held when the fake runs in active mode.
    KeyDecision key(KeyEvent event);

    // Set before start().
    Mode startMode = Mode::active;
    bool refuse = false;

    int starts = 0;
    std::vector<std::string> held;
    bool undoHeld = false;
    // waitForMark's answer, and the marks it was asked for.
    bool catchesUp = true;
    std::vector<std::uint32_t> marksAsked;
    // "hold" and "release after <mark>", in the order asked; each is also
    // handed to onHold when set.
    std::vector<std::string> holds;
    std::function<void(const std::string&)> onHold;

private:
    void hold(std::string what)
    {
        if (onHold) {
            onHold(what);
        }
        holds.push_back(std::move(what));
    }

    Handler m_handler;
    StatusHandler m_status;
    StartedHandler m_started;
    bool m_running = false;
    Mode m_mode = Mode::listen;
};

} // namespace typlark::platform
