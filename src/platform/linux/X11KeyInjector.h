// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Scheduler.h"
#include "platform/KeyInjector.h"

namespace typlark::platform {

// Types through the XTEST extension on its own X connection (never the
// toolkit's, which misses keymap updates). Characters the layout has are
// typed with their key (and Shift where needed); the others go through
// spare keycodes remapped for the burst, with a short wait after each remap
// so that applications have read the new map before the key arrives, and
// given back a while after the burst. Lock state is left alone: keys are
// chosen for the levels it selects, so Caps Lock changes nothing typed.
// Pauses are XTEST's server-side delays,
// so posting never blocks the caller.
//
// A burst begun with markBurst starts with a mark that the keyboard
// listener sees after every key the server handled before it (XTestMark);
// every burst ends with one.
class X11KeyInjector final : public KeyInjector {
public:
    // Opens a connection to `display` (null: $DISPLAY). With a scheduler,
    // remapped keys are given back `restoreDelay` after a burst; without
    // one, when the injector goes away. None when the display or its XTEST
    // or XKB extension is missing.
    static std::unique_ptr<X11KeyInjector> open(const char* display, core::Scheduler* scheduler);
    ~X11KeyInjector() override;
    X11KeyInjector(const X11KeyInjector&) = delete;
    X11KeyInjector& operator=(const X11KeyInjector&) = delete;

    PostResult pressKey(KeySym key, Modifiers modifiers, std::chrono::microseconds pause) override;
    PostResult typeText(std::string_view utf8, std::chrono::microseconds pause) override;
    void endBurst() override;
    std::uint32_t markBurst() override;
    std::uint64_t focusedWindow() override;
    void expectFocus(std::uint64_t window) override { m_expectedFocus = window; }
    std::uint32_t clientIdBase() const override;
    std::optional<std::uint32_t> inputTime() override;

    // Waits until the server has handled everything posted (delays included).
    void sync();
    // Whether Caps Lock is locked on the server now.
    bool capsLockOn();
    // Gives remapped keys back at once (between bursts).
    void restoreNow();
    // Keycodes remapped right now.
    std::size_t remappedCount() const { return m_remapped.size(); }

    // Time between a remap and the first key that uses it.
    static constexpr std::chrono::milliseconds remapSettle{10};
    static constexpr std::chrono::milliseconds restoreDelay{300};
    // How long a burst waits for the user to let go of modifier keys.
    static constexpr std::chrono::milliseconds heldModifierWait{500};

private:
    struct Connection;
    struct Key {
        unsigned keycode = 0;
        bool shift = false;
    };

    explicit X11KeyInjector(std::unique_ptr<Connection> connection, core::Scheduler* scheduler);
    void beginBurst();
    bool readKeymap();
    std::optional<Key> keyFor(KeySym key) const;
    // Maps every keysym in `needed` that has no key onto a spare keycode.
    PostResult remap(const std::vector<KeySym>& needed);
    void restoreRemapped();
    void fake(unsigned keycode, bool down);
    void pressWithModifiers(unsigned keycode, Modifiers modifiers, std::chrono::microseconds pause);

    std::unique_ptr<Connection> m_connection;
    core::Scheduler* m_scheduler;
    std::map<KeySym, Key> m_layout;
    std::vector<unsigned> m_spare;
    // Remapped keysym -> keycode, and the order they were mapped in.
    std::map<KeySym, unsigned> m_remapped;
    std::vector<KeySym> m_remapOrder;
    std::map<Modifier, unsigned> m_modifierKeys;
    bool m_inBurst = false;
    // Caps Lock is locked (read with the keymap): letters take the other
    // level of their key.
    bool m_capsLocked = false;
    std::uint32_t m_lastMark = 0;
    // Bursts post only while this window has focus (0: any).
    std::uint64_t m_expectedFocus = 0;
    // This burst found focus elsewhere and posts nothing.
    bool m_focusMoved = false;
    // Modifiers the user still held when the burst began (X modifier mask).
    unsigned m_heldModifiers = 0;
    // Server-side delay for the next event, in microseconds.
    std::int64_t m_pendingDelayMicros = 0;
    core::TaskHandle m_restore;
    // An unmapped window whose property changes tell the server time.
    unsigned long m_timeWindow = 0;
    unsigned long m_timeAtom = 0;
};

} // namespace typlark::platform
