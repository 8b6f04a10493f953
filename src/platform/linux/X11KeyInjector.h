// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/Scheduler.h"
#include "platform/KeyInjector.h"
#include "platform/linux/ModifierHandOver.h"
#include "platform/linux/SpareKeys.h"

namespace typlark::platform {

// Types through the XTEST extension on its own X connection (never the
// toolkit's, which misses keymap updates). Characters the layout has are
// typed with their key (and Shift where needed); the others go through
// spare keycodes (SpareKeys), with a short wait after each remap so that
// applications have read the new map before the key arrives, and given back
// a while after the burst. A client reads a key with the keymap it holds
// when it reads it, so a spare key is given a new character only once the
// target has read every press of it: the target's answer to a
// _NET_WM_PING sent after them is the proof (a window that does not take
// pings is given time instead). Lock state is left alone: keys are chosen
// for the levels it selects, so Caps Lock changes nothing typed. Modifier
// keys down when a burst begins (the user's Shift on a key typed right
// after the expansion key) go up for it, and down again after it while the
// user still holds them. Pauses are XTEST's server-side delays, so posting
// never blocks the caller but for those proofs.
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
    bool canTypeExactly(std::string_view utf8) override;
    void expectText(std::string_view utf8) override;
    std::uint32_t markBurst() override;
    std::uint32_t lastMark() const override { return m_lastMark; }
    std::uint64_t focusedWindow() override;
    void expectFocus(std::uint64_t window) override { m_expectedFocus = window; }
    std::uint32_t clientIdBase() const override;
    std::optional<std::uint32_t> inputTime() override;
    // While the keyboard listener holds the user's keyboards, the modifiers
    // lifted for a burst are pressed again by its hold, not here.
    void shareModifiers(std::shared_ptr<ModifierHandOver> handOver) { m_handOver = std::move(handOver); }

    // Waits until the server has handled everything posted (delays included).
    void sync();
    // Whether Caps Lock is locked on the server now.
    bool capsLockOn();
    // Gives remapped keys back at once (between bursts).
    void restoreNow();

    // Time between a remap and the first key that uses it.
    static constexpr std::chrono::milliseconds remapSettle{10};
    // Remapped keys are given back this long after a burst; a burst soon
    // after finds them still mapped.
    static constexpr std::chrono::milliseconds restoreDelay{3000};
    // How long a window that cannot confirm it read our keys (no
    // _NET_WM_PING) is given to read them before their keys change.
    static constexpr std::chrono::milliseconds unconfirmedReadTime{300};
    // How long the target has to answer a ping after our keys: this, and
    // as much again for each 125 keys it has not yet been seen to read (a
    // busy Qt field with a long line took 26 ms a key on a loaded machine).
    static constexpr std::chrono::milliseconds readConfirmWait{5000};
    static constexpr std::chrono::milliseconds readConfirmPerKey{40};
    // The most keys posted under one grab of the server.
    static constexpr std::size_t guardedSlice = 128;
    // How often a modifier pressed again for the user is looked at until
    // the user lets go of it.
    static constexpr std::chrono::milliseconds letGoWatch{20};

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
    // The key a chord (Ctrl, Alt or Super with it) presses for `key`: as
    // the user's hand would, with no regard to Caps Lock.
    std::optional<Key> chordKeyFor(KeySym key) const;
    // Makes syms[from..] typeable, as far as it can without changing a key
    // that may still be unread or that an earlier one of them uses; returns
    // where that stops (`from` when the first needs a key that is not free).
    // When keys change, those of `ahead` (the text after these syms) that
    // fit change with them.
    std::size_t prepare(const std::vector<KeySym>& syms, std::size_t from, std::span<const KeySym> ahead = {});
    // Waits for proof that the target has read every key posted so far;
    // false when it did not answer in time.
    bool confirmRead();
    // The keys posted so far have been handled by the server (not queued
    // behind another client's grab of the keyboard).
    bool keysDelivered();
    // The target answered a _NET_WM_PING sent after our keys.
    bool pingAnswered(unsigned long window, std::chrono::milliseconds wait);
    // The window to ping for the focused window: its top-level that takes
    // _NET_WM_PING, of the same client; 0 when there is none.
    unsigned long pingWindowFor(unsigned long focus);
    // Focus is still where the burst must type (a round trip); notes it
    // when it is not.
    bool focusStays();
    void restoreRemapped();
    // The record of our remapped keys on the server (SpareKeys::Record),
    // written before the keymap changes and after it is given back;
    // `alsoPossible`: what keys being changed may still carry.
    void writeRecord(const std::vector<SpareKeys::Mapping>& alsoPossible = {});
    void dropRecord();
    // Puts back what an injector that is gone (killed) left on this
    // server: the keys its record names that still carry what it put on
    // them, and keys of its burst still down. Never touches a key no
    // record names, nor those of an injector still running.
    void recoverLeftBehind();
    // Whether the injector that made `owner` still runs.
    bool ownerAlive(unsigned long owner);
    // Gives these spare keys their mappings (none: nothing) in one request.
    void applyMappings(const std::vector<SpareKeys::Mapping>& mappings);
    // On one keyboard (XkbUseCoreKbd: the core one and those attached).
    void changeKeys(unsigned device, const std::vector<SpareKeys::Mapping>& mappings);
    // The keyboards whose keymap does not carry these mappings.
    std::vector<int> keyboardsWithout(const std::vector<SpareKeys::Mapping>& mappings);
    void fake(unsigned keycode, bool down);
    void pressWithModifiers(unsigned keycode, Modifiers modifiers, std::chrono::microseconds pause);
    // Notes a press of `keycode` (spare keys remember their last).
    void noteUse(unsigned keycode);
    // Lets go of the modifier keys down in the server, ahead of the
    // burst's keys, and of those our keyboard still holds for nobody.
    void liftModifiers();
    // Presses again, after the burst, the lifted modifiers the user holds.
    void restoreModifiers();
    // Lets go of each modifier pressed again once the user has.
    void watchLetGo();
    // The keys down on one input device (none when it cannot be read).
    std::vector<bool> keysDownOn(int device);
    // The keys the user's keyboards (not the XTEST one) hold, by keycode.
    std::vector<bool> userKeysDown();

    std::unique_ptr<Connection> m_connection;
    core::Scheduler* m_scheduler;
    std::map<KeySym, Key> m_layout;
    // The layout's keys read without Caps Lock, for chords.
    std::map<KeySym, Key> m_chordLayout;
    SpareKeys m_spareKeys;
    // A spare keycode never remapped: a press of it shows when the server
    // has handled the keys before it.
    unsigned m_fenceKeycode = 0;
    std::map<Modifier, unsigned> m_modifierKeys;
    bool m_inBurst = false;
    // Caps Lock is locked (read with the keymap): letters take the other
    // level of their key.
    bool m_capsLocked = false;
    std::uint32_t m_lastMark = 0;
    // Bursts post only while this window has focus (0: any).
    std::uint64_t m_expectedFocus = 0;
    // The window focused when the burst began, and the one to ping for it.
    std::uint64_t m_burstFocus = 0;
    // Looked up when first needed in a burst.
    std::optional<unsigned long> m_pingWindow;
    // This burst found focus elsewhere and posts nothing more.
    bool m_focusMoved = false;
    // The text announced for this burst (expectText), and how much of it has
    // been typed.
    std::vector<KeySym> m_expected;
    std::size_t m_expectedAt = 0;
    // Presses posted so far (numbers the uses of spare keys).
    std::uint64_t m_uses = 0;
    // Presses up to this one are known to have been read.
    std::uint64_t m_readUses = 0;
    // When the last burst ended, and into which window.
    std::chrono::steady_clock::time_point m_lastBurstEnd{};
    std::uint64_t m_lastBurstFocus = 0;
    // Keys of an earlier burst into another window count as read from
    // then on (a ping of this window says nothing of them).
    std::chrono::steady_clock::time_point m_otherWindowReadAt{};
    std::uint32_t m_pingSerial = 0;
    // Modifier keys let go of for this burst, and those pressed again after
    // one for the user, on our keyboard until the user lets go.
    std::vector<unsigned> m_liftedModifiers;
    std::vector<unsigned> m_pressedForUser;
    core::TaskHandle m_letGoWatch;
    std::shared_ptr<ModifierHandOver> m_handOver;
    // Server-side delay for the next event, in microseconds.
    std::int64_t m_pendingDelayMicros = 0;
    core::TaskHandle m_restore;
    // An unmapped window that stands for this injector while it runs; the
    // record on the root window names it.
    unsigned long m_ownerWindow = 0;
    unsigned long m_recordAtom = 0;
    // An unmapped window whose property changes tell the server time.
    unsigned long m_timeWindow = 0;
    unsigned long m_timeAtom = 0;
};

} // namespace typlark::platform
