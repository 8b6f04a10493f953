// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/KeyInjector.h"

namespace typlark::platform {

// One key-down of the session, as the listener saw it.
struct KeyEvent {
    KeySym keysym = 0;
    // The text the key types in the current layout (UTF-8, at most 8 UTF-16
    // units' worth); empty for keys without a text form.
    std::string text;
    // Modifiers held with the key (Caps Lock and Num Lock are not modifiers).
    Modifiers modifiers = 0;
    bool isRepeat = false;
    // Synthesized by Typlark itself (carries the injection tag).
    bool isOurs = false;
    // The listener holds the key back until the handler answers, so it can
    // be swallowed; every other key has already gone on.
    bool held = false;
    // Monotonic uptime in nanoseconds at which the listener got the key.
    std::uint64_t nanos = 0;
};

// What happens to a key once the listener has seen it.
enum class KeyDecision { pass, swallow };

// Listens to every key-down of the session on a thread of its own and asks a
// handler, on that thread, whether the key goes on to the focused window.
// Only keys the listener holds back (see setHeldCharacters and setUndoHeld)
// can be swallowed; the answer for every other key is ignored.
class KeyTap {
public:
    enum class Mode {
        active, // held keys wait for the handler's answer
        listen, // every key goes through
    };

    using Handler = std::function<KeyDecision(const KeyEvent&)>;
    using StatusHandler = std::function<void(const std::string&)>;
    using StartedHandler = std::function<void(bool running, Mode mode)>;

    virtual ~KeyTap() = default;

    // Set once, before the first start(); called on the listener's thread.
    virtual void setHandler(Handler handler) = 0;
    virtual void setOnStatus(StatusHandler handler) = 0;
    virtual void setOnStarted(StartedHandler handler) = 0;

    // Starts the listener thread unless one runs (or is starting).
    virtual void start() = 0;
    // Ends the listener thread; waits for it.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    virtual Mode mode() const = 0;
    // Times the listener had to let a held key go without an answer.
    virtual int recoveryCount() const = 0;

    // The characters that may end a trigger and be swallowed: their keys are
    // held back (with or without Shift) until the handler answers.
    virtual void setHeldCharacters(const std::vector<std::string>& characters) = 0;
    // Holds Ctrl+Z back too while the undo window is open.
    virtual void setUndoHeld(bool held) = 0;
    // Waits up to `limit` until the listener has seen `mark` (from
    // KeyInjector::markBurst) and so has handled every key the server saw
    // before it; false when it has not in time.
    virtual bool waitForMark(std::uint32_t mark, std::chrono::milliseconds limit)
    {
        (void)mark;
        (void)limit;
        return false;
    }

    // The window with keyboard focus now, asked on the listener's own
    // connection: for the handler, so an expansion knows the window its
    // abbreviation was typed in however late it starts (0: unknown).
    virtual std::uint64_t focusedWindow() { return 0; }

    // Holds the user's own keyboards while an insertion runs: what they
    // type from now on (keys and modifiers) waits, so it neither lands
    // inside the insertion nor changes it, and is typed after it
    // (releaseKeyboard) as their own typing. Keys posted through
    // KeyInjector still reach the focused window. Called from the handler,
    // it takes effect before the key being handled goes on; from another
    // thread, it returns once the keyboards are held (or after a short
    // wait). Never held longer than a few seconds, whatever happens.
    virtual void holdKeyboard() { }
    // Once the listener has seen `afterMark` (KeyInjector::lastMark: the
    // server has run every key posted before it; 0: nothing to wait for),
    // types what the user typed while held, in order, and lets the
    // keyboards go. A key typed back that ends an abbreviation holds them
    // again, and the rest waits for that insertion.
    virtual void releaseKeyboard(std::uint32_t afterMark) { (void)afterMark; }
};

// "active" or "listen".
inline const char* toRaw(KeyTap::Mode mode)
{
    return mode == KeyTap::Mode::active ? "active" : "listen";
}

} // namespace typlark::platform
