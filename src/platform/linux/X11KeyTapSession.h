// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the key tap's listening thread keeps between events: its two
// connections, the grabs, the keys waiting for an answer and the keyboard
// hold. Only that thread touches it. (X11KeyTapSession.cpp listens and
// answers; X11KeyTapHold.cpp holds the user's keyboards during an insertion,
// doing what KeyHold decides.)

#include "platform/linux/KeyHold.h"
#include "platform/linux/RecordedModifiers.h"
#include "platform/linux/X11KeyTap.h"

#include <X11/XKBlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <X11/extensions/xtestproto.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unicode/utf8.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <bitset>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "platform/linux/XErrors.h"
#include "platform/linux/XTestMark.h"
#include "platform/linux/XkbHandles.h"

namespace typlark::platform {

namespace keytap {

inline constexpr const char* threadName = "typlark.eventtap";
// Lock-style modifiers a grab must not depend on: Caps Lock and Num Lock.
inline constexpr unsigned lockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
inline constexpr unsigned significant = ShiftMask | ControlMask | Mod1Mask | Mod3Mask | Mod4Mask | Mod5Mask;
// An XTEST key request of ours older than this no longer claims a key.
inline constexpr auto ourRequestLifetime = std::chrono::seconds(2);
// How long the keyboard must have gone on, after a mark of ours, before our
// unreported presses are given up (see dropSettledClaims).
inline constexpr auto claimSettle = std::chrono::milliseconds(150);

inline Modifiers modifiersOf(unsigned state)
{
    Modifiers m = 0;
    if (state & ShiftMask) {
        m |= bits(Modifier::shift);
    }
    if (state & ControlMask) {
        m |= bits(Modifier::control);
    }
    if (state & Mod1Mask) {
        m |= bits(Modifier::alt);
    }
    if (state & Mod4Mask) {
        m |= bits(Modifier::super);
    }
    return m;
}

// The code point of UTF-8 text that holds exactly one.
inline std::optional<char32_t> singleCodePoint(std::string_view text)
{
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    UChar32 cp = -1;
    if (length > 0) {
        U8_NEXT(s, i, length, cp);
    }
    if (cp < 0 || i != length) {
        return std::nullopt;
    }
    return static_cast<char32_t>(cp);
}

inline std::vector<xkb_keysym_t> keysymsFor(const std::string& character)
{
    if (character == "\t") {
        return {XKB_KEY_Tab};
    }
    if (character == "\r" || character == "\n" || character == "\r\n") {
        return {XKB_KEY_Return, XKB_KEY_KP_Enter};
    }
    const auto cp = singleCodePoint(character);
    if (!cp) {
        return {};
    }
    const auto sym = xkb_utf32_to_keysym(*cp);
    return sym == XKB_KEY_NoSymbol ? std::vector<xkb_keysym_t>{} : std::vector<xkb_keysym_t>{sym};
}

// Keys whose press and release do more than hold a modifier down: locks
// toggle, latches latch on release, group keys switch layouts. A hold
// leaves them as they are.
inline bool locksOrLatches(xkb_keysym_t sym)
{
    switch (sym) {
    case XKB_KEY_Caps_Lock:
    case XKB_KEY_Shift_Lock:
    case XKB_KEY_Num_Lock:
    case XKB_KEY_Scroll_Lock:
        return true;
    case XKB_KEY_ISO_Level3_Shift:
    case XKB_KEY_ISO_Level5_Shift:
        return false;
    default:
        // ISO_Lock ... ISO_Level5_Lock: the ISO locks, latches and group keys.
        return sym >= XKB_KEY_ISO_Lock && sym <= XKB_KEY_ISO_Level5_Lock;
    }
}

// Keys that only hold a modifier while down.
inline bool holdsModifier(xkb_keysym_t sym)
{
    return (sym >= XKB_KEY_Shift_L && sym <= XKB_KEY_Control_R) || (sym >= XKB_KEY_Meta_L && sym <= XKB_KEY_Hyper_R)
        || sym == XKB_KEY_ISO_Level3_Shift || sym == XKB_KEY_ISO_Level5_Shift || sym == XKB_KEY_Mode_switch;
}

// Marks count up and wrap: a newer one means this one has passed too.
inline bool markReached(std::uint32_t seen, std::uint32_t mark)
{
    return seen != 0 && seen - mark < (1u << 31);
}

} // namespace keytap

struct X11KeyTap::Session {
    X11KeyTap& owner;
    Display* control = nullptr;
    Display* data = nullptr;
    // Freezes the core keyboard while the hold lets go (letGoWithoutGap):
    // a connection of its own, so its grab can never take over one of
    // control's key grabs that a key has just begun (that key's answer
    // would then be lost with it); the server refuses it instead.
    Display* freezer = nullptr;
    Window root = 0;
    XRecordContext context = 0;
    int xtestOpcode = 0;
    int xkbEventBase = 0;
    XkbContextPtr xkb;
    XkbKeymapPtr keymap;
    XkbStatePtr state;
    bool keymapDirty = false;
    // Keymap notices read so far, and how many there had been when the hold
    // grabbed the user's keyboards.
    std::uint64_t keymapChanges = 0;
    std::uint64_t keymapChangesAtGrab = 0;
    // Xlib found a connection dead (the server went away, or it closed ours).
    bool broken = false;

    std::vector<std::uint32_t> ours;
    struct OurPress {
        std::chrono::steady_clock::time_point when;
        unsigned keycode;
        // A mark of ours came after it: the server has run the request.
        bool run = false;
    };
    // When we last saw a mark of ours, and last let the keyboard go on.
    std::chrono::steady_clock::time_point lastMarkAt{};
    std::chrono::steady_clock::time_point lastAnswerAt{};
    // Presses we asked XTEST for whose key events have not been seen yet.
    std::deque<OurPress> ourPresses;
    // Presses we asked XTEST for of keys we hold, until their held event
    // is answered: RECORD does not report some of them (see answerWaiting).
    std::deque<OurPress> ourHeldPresses;
    std::bitset<256> down; // keycodes held down
    RecordedModifiers modifierKeys;
    // Keycodes down on the server's XTEST keyboard, which every client's
    // synthesized keys share (ours, xdotool's, a remote desktop's), from
    // the FakeInput requests in the order the server ran them.
    std::bitset<256> xtestDown;

    // keycode -> the significant modifiers it is grabbed with.
    std::map<unsigned, std::set<unsigned>> grabbed;
    // While the user's keyboards are held, the keys above are not grabbed
    // in the server: the insertion's own spaces and line ends would freeze
    // the keyboard one by one for our answer, and what the server queued
    // behind such a key went to whatever window had the focus when it
    // thawed. `grabbed` still says what is wanted.
    bool grabsLifted = false;
    bool active = true;
    // Ctrl+Z is held for the undo window.
    bool undoHeld = false;
    // What the last grabs asked for, to try again while listening only.
    std::vector<std::string> wantedCharacters;
    bool wantedUndo = false;

    struct Waiting {
        unsigned keycode;
        Time time;
        std::chrono::steady_clock::time_point deadline;
    };
    std::deque<Waiting> waiting;
    // Answers for held keys, newest last; a burst of our own can hold this
    // many keys ahead of the thawing keyboard.
    struct Answer {
        unsigned keycode;
        Time time;
        KeyDecision decision;
        bool ours;
    };
    std::deque<Answer> answers;
    static constexpr std::size_t maxAnswers = 512;
    // Held keys whose grab ended before their grabbed event was read: let
    // go of on to the window (see startHold), or taken by the hold with
    // what was queued behind them (see takeQueuedBehind). That event, when
    // it comes, is not answered: the answer would end whatever grab of ours
    // a later key began meanwhile, and that key would be lost.
    std::deque<std::pair<unsigned, Time>> answeredEarly;

    // XInput 2 (0: the server has none, and keyboards are never held).
    int xiOpcode = 0;
    // The user's own keyboards, read again after the device list changed.
    std::vector<int> userKeyboards;
    bool keyboardsDirty = true;
    // The control connection's resource-id base: its XTEST keys are the
    // user's own, posted again after a hold.
    std::uint32_t againIdBase = 0;
    // What the hold decides (which keys wait, when each is typed again, the
    // deadlines); this session feeds it and performs what it returns.
    KeyHold keyHold;
    // The user's keyboards the hold grabbed, and those opened to read which
    // keys they hold (see userHolds), closed once the hold ends.
    std::vector<int> heldDevices;
    std::map<int, XDevice*> openedDevices;
    // Keys RECORD reports until this mark of the control connection is
    // seen were queued behind the key that began the hold and are posted
    // again afterwards: the handler sees them then (0: none).
    std::uint32_t capturedUntil = 0;
    // Key requests through XTEST that are not the user's (another
    // program's, and ours while queued keys are sorted; never the user's
    // posted again), in the order the server ran them, until their key
    // event is seen.
    struct OtherKey {
        std::chrono::steady_clock::time_point when;
        unsigned keycode;
        bool press;
    };
    std::deque<OtherKey> otherKeys;
    // Of the keys queued behind the held key (capturedCount of them, from
    // capturedAt in the hold's keys), whether each was not the user's.
    std::vector<bool> capturedOther;
    std::size_t capturedAt = 0;
    std::size_t capturedCount = 0;
    // Marks after the keys of another program posted again (0: none out).
    std::uint32_t othersMark = 0;
    // The last mark of ours seen; told (m_lastMark) once the keys queued
    // behind a held key have been sorted and another program's ones have
    // gone on, so an insertion waiting for it knows every key typed ahead.
    std::uint32_t seenMark = 0;
    // Past this, what is still unsorted stays held, and marks are told.
    std::chrono::steady_clock::time_point sortBy{};

    explicit Session(X11KeyTap& tap)
        : owner(tap)
    {
    }
    ~Session() { close(); }

    std::optional<std::string> open(const std::string& display);
    void close();
    bool rebuildKeymap();
    void applyGrabs(const std::vector<std::string>& characters, bool undo);
    // Whether the server freezes the keyboard on this key for our answer.
    bool holdsKey(unsigned keycode) const { return !grabsLifted && grabbed.contains(keycode); }
    void liftGrabs();
    void restoreGrabs();
    // Says "Ctrl+Z held for undo" once the grab that holds it is taken.
    void noteUndoHold();
    void intercept(XRecordInterceptData* data);
    void onPress(unsigned keycode, Time time, unsigned state, std::chrono::steady_clock::time_point now);
    void onControlEvent(XEvent& event);
    // Every event the control connection has read or can read now.
    void readControlEvents();
    void answerWaiting(bool timedOut);
    void dropSettledClaims(std::chrono::steady_clock::time_point now);
    void answer(const Waiting& key, KeyDecision decision);
    void answerEarly(std::pair<unsigned, Time> key);
    void noteAnswered(std::pair<unsigned, Time> key);

    void readUserKeyboards();
    void startHold(std::chrono::steady_clock::time_point now, std::optional<std::pair<unsigned, Time>> heldKey = {},
                   bool swallowed = false);
    bool answerUpTo(std::pair<unsigned, Time> heldKey);
    bool takeQueuedBehind(std::pair<unsigned, Time> heldKey);
    // Keys taken from the core keyboard by a grab of ours: they wait with
    // the hold's, and RECORD's reports of them are set aside.
    void captureQueued(const std::vector<KeyHold::Key>& keys);
    bool grabUserKeyboards();
    void ungrabUserKeyboards();
    // After a hold: a new keymap that reached only the keyboards attached
    // meanwhile is handed on to the user's.
    void handOnKeymap();
    // Lets go of the user's keyboards with no key slipping past, where the
    // server allows it now; else it does nothing (and endHold lets go).
    void letGoWithoutGap();
    bool takeOtherKey(unsigned keycode, bool press, std::chrono::steady_clock::time_point now);
    void passCapturedOthersOn();
    void publishMark();
    void settleHold();
    void settleWith(std::chrono::steady_clock::time_point now, std::optional<std::pair<unsigned, Time>> heldKey,
                    bool swallowed);
    void releaseHold(std::uint32_t afterMark);
    std::vector<KeyHold::DownKey> downKeys();
    bool userHolds(unsigned keycode);
    void onTyped(unsigned keycode, bool press);
    void stepHold(std::chrono::steady_clock::time_point now);
    void endHold();
    // Letting go waits for a mark (ours, or one after a key posted again).
    bool waitsForMark() const;
    void pokeRecord();
    // Does what the hold decided, in order.
    void perform(const KeyHold::Actions& actions, std::chrono::steady_clock::time_point now);
    xkb_keysym_t baseSym(unsigned keycode) const;
};

} // namespace typlark::platform
