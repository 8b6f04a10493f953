// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/KeyTap.h"
#include "platform/linux/KeyHold.h"
#include "platform/linux/ModifierHandOver.h"

using Display = struct _XDisplay;

namespace typlark::platform {

// The session's keyboard listener on X11, on a thread of its own
// ("typlark.eventtap"). The RECORD extension reports every key and every
// XTEST request; a key that follows an XTEST key request from one of our
// own posting connections is ours. RECORD only listens, so the keys that may
// have to be swallowed (the expansion keys, and Ctrl+Z while undo is armed)
// are also grabbed on the root window in synchronous keyboard mode: the
// server holds such a key until the handler answers, then it is either
// dropped (AsyncKeyboard) or delivered unchanged (ReplayKeyboard). A key
// without an answer within `answerDeadline` is delivered, so the keyboard
// is never held. When the grabs cannot be taken (another client holds
// them), the listener runs in listen mode: every key goes through.
//
// While an insertion runs (holdKeyboard), the user's own keyboards (the
// slave keyboards of the core keyboard but the XTEST one every poster
// shares) are grabbed through XInput 2: a grabbed slave is detached from
// the core keyboard, so its keys and modifiers neither reach the focused
// window nor change the keys we post. They are kept in order and posted
// again through XTEST from the listener's own connection, which is not one
// of ours, so they come back as the user's typing: one press at a time,
// each seen by the handler before the next, so one that ends an
// abbreviation holds the keyboards again and the rest waits. Keys the
// server holds down when a hold begins are let go of in the server first
// (they would change or swallow keys of ours); modifiers among them are
// pressed again before what was typed is posted.
class X11KeyTap final : public KeyTap {
public:
    static constexpr std::chrono::milliseconds answerDeadline{40};
    // The longest the keyboards are held for one insertion without a key
    // of it reaching the server (an accessibility insertion into a busy
    // application waits up to about 2.3 s for it to show the abbreviation),
    // and in all.
    static constexpr std::chrono::milliseconds holdLimit = KeyHold::holdLimit;
    static constexpr std::chrono::milliseconds holdCeiling = KeyHold::holdCeiling;
    // How long holdKeyboard waits for the hold when called from another
    // thread.
    static constexpr std::chrono::milliseconds holdWait{100};

    // `display` null: $DISPLAY. `ourIdBases`: the resource-id bases of the
    // connections Typlark posts keys on.
    X11KeyTap(std::string display, std::vector<std::uint32_t> ourIdBases);
    ~X11KeyTap() override;
    X11KeyTap(const X11KeyTap&) = delete;
    X11KeyTap& operator=(const X11KeyTap&) = delete;

    void setHandler(Handler handler) override { m_handler = std::move(handler); }
    void setOnStatus(StatusHandler handler) override { m_status = std::move(handler); }
    void setOnStarted(StartedHandler handler) override { m_started = std::move(handler); }

    void start() override;
    void stop() override;
    bool isRunning() const override { return m_running.load(); }
    Mode mode() const override { return m_mode.load(); }
    int recoveryCount() const override { return m_recoveries.load(); }
    void setHeldCharacters(const std::vector<std::string>& characters) override;
    void setUndoHeld(bool held) override;
    bool waitForMark(std::uint32_t mark, std::chrono::milliseconds limit) override;
    void holdKeyboard() override;
    void releaseKeyboard(std::uint32_t afterMark) override;
    // On the listener's thread (the handler) only; 0 elsewhere.
    std::uint64_t focusedWindow() override;
    // Whether a hold was asked for and not yet let go of.
    bool holding() const { return m_holding.load(); }
    // Whether the user's keyboards are grabbed now: after a hold is let go
    // of, until what was typed during it has been posted again.
    bool keyboardsHeld() const { return m_held.load(); }

    // Shared with the key injector, which leaves the user's modifiers it
    // let go of to the hold while one runs.
    std::shared_ptr<ModifierHandOver> modifierHandOver() const { return m_handOver; }

    // Adds a posting connection whose keys are ours.
    void addOurIdBase(std::uint32_t idBase);

private:
    struct Session;
    void run();
    void wake();
    void status(const std::string& line);

    std::string m_display;
    Handler m_handler;
    StatusHandler m_status;
    StartedHandler m_started;

    std::mutex m_mutex; // guards the fields below and the thread
    std::vector<std::uint32_t> m_ourIdBases;
    std::vector<std::string> m_heldCharacters;
    bool m_undoHeld = false;
    bool m_wanted = false; // held keys or ids changed since the thread read them
    std::thread m_thread;
    int m_wakeFds[2] = {-1, -1};

    std::atomic<bool> m_starting{false};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
    std::atomic<Mode> m_mode{Mode::listen};
    std::atomic<int> m_recoveries{0};

    // The last mark one of our posting connections sent, as recorded.
    std::mutex m_markMutex;
    std::condition_variable m_markSeen;
    std::uint32_t m_lastMark = 0;

    // Holds and releases asked from other threads, in order (none: hold;
    // a mark: release after it), under m_mutex; each one handled counts.
    std::deque<std::optional<std::uint32_t>> m_holdRequests;
    std::uint64_t m_holdAsked = 0;
    std::uint64_t m_holdHandled = 0;
    std::condition_variable m_holdChanged;
    std::atomic<bool> m_holding{false};
    std::atomic<bool> m_held{false};
    const std::shared_ptr<ModifierHandOver> m_handOver = std::make_shared<ModifierHandOver>();
    std::atomic<std::thread::id> m_threadId{};
    // The handler asked for a hold (the listener's thread only).
    bool m_holdFromHandler = false;
    // The listener's control connection while it runs (its thread only).
    Display* m_control = nullptr;
};

} // namespace typlark::platform
