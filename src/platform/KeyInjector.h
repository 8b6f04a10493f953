// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/Result.h"

namespace typlark::platform {

// Keys are named by X keysym (XK_Tab = 0xff09, XK_v = 0x76, ...), so the
// interface does not depend on the keyboard layout.
using KeySym = std::uint32_t;

namespace keysym {
inline constexpr KeySym backSpace = 0xff08;
inline constexpr KeySym tab = 0xff09;
inline constexpr KeySym returnKey = 0xff0d;
inline constexpr KeySym escape = 0xff1b;
inline constexpr KeySym home = 0xff50;
inline constexpr KeySym left = 0xff51;
inline constexpr KeySym up = 0xff52;
inline constexpr KeySym right = 0xff53;
inline constexpr KeySym down = 0xff54;
inline constexpr KeySym pageUp = 0xff55;
inline constexpr KeySym pageDown = 0xff56;
inline constexpr KeySym end = 0xff57;
inline constexpr KeySym insert = 0xff63;
inline constexpr KeySym kpEnter = 0xff8d;
inline constexpr KeySym deleteKey = 0xffff;
inline constexpr KeySym space = 0x20;
inline constexpr KeySym v = 0x76;
inline constexpr KeySym z = 0x7a;
// F1 is 0xffbe, F2..F15 follow it.
inline constexpr KeySym f1 = 0xffbe;
} // namespace keysym

// Modifier keys held for a press (bit set).
enum class Modifier : std::uint8_t { none = 0, shift = 1, control = 2, alt = 4, super = 8 };
using Modifiers = std::uint8_t;
constexpr Modifiers operator|(Modifier a, Modifier b)
{
    return static_cast<Modifiers>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr Modifiers bits(Modifier m)
{
    return static_cast<Modifiers>(m);
}

// Why a key could not be posted.
class PostError {
public:
    enum class Code {
        noConnection,
        noKeycode,
        noSpareKeycode,
        waylandSession,
        focusMoved,
        // The target did not show in time that it had read the keys before,
        // so the spare keys they used could not take new characters.
        unconfirmed,
    };
    PostError() = default;
    explicit PostError(Code code)
        : m_code(code)
    {
    }
    Code code() const { return m_code; }
    std::string message() const;

private:
    Code m_code = Code::noConnection;
};

using PostResult = core::Result<void, PostError>;

// Posts synthesized key events to whatever window has keyboard focus.
// Every call is one key-down/key-up "pair" in the engines' terms; `pause` is
// waited after the down and after the up half of it. Posting runs on the
// caller's thread and never spins an event loop.
class KeyInjector {
public:
    virtual ~KeyInjector() = default;

    // One key with exactly these modifiers held.
    virtual PostResult pressKey(KeySym key, Modifiers modifiers, std::chrono::microseconds pause) = 0;
    // A run of text, character by character, whatever the keyboard layout
    // (characters it lacks are typed through temporarily remapped keys).
    virtual PostResult typeText(std::string_view utf8, std::chrono::microseconds pause) = 0;
    // A burst of posting is over: keys remapped for it may be given back.
    virtual void endBurst() = 0;
    // The text the next typeText calls of this burst type, in runs: keys
    // for characters the layout lacks are given for as much of it at once
    // as they can (each keymap change costs every application a re-read).
    virtual void expectText(std::string_view utf8) { (void)utf8; }
    // Whether `utf8` can go into the focused window now with every character
    // read as sent. False when characters the layout lacks need more spare
    // keys than are free and the window cannot show it has read the keys
    // typed with them before they take new characters. It begins a burst.
    virtual bool canTypeExactly(std::string_view utf8)
    {
        (void)utf8;
        return true;
    }
    // Begins a burst with a mark the keyboard listener sees once it has
    // seen every key the server handled before it (KeyTap::waitForMark):
    // what the user typed up to here is known then. 0 when there is none.
    virtual std::uint32_t markBurst() { return 0; }
    // The last mark sent (every burst ends with one): once the keyboard
    // listener has seen it, the server has run everything posted before.
    // 0 when there is none.
    virtual std::uint32_t lastMark() const { return 0; }
    // The window with keyboard focus now; 0 when unknown.
    virtual std::uint64_t focusedWindow() { return 0; }
    // Posts only while `window` has keyboard focus (0: wherever it is):
    // checked at the start of every burst and before every run of text, and
    // once focus is elsewhere every key is refused (focusMoved) until the
    // burst ends.
    virtual void expectFocus(std::uint64_t window) { (void)window; }
    // The server's input-event time now (X timestamps, milliseconds that
    // wrap at 32 bits), after everything posted so far; none when unknown.
    virtual std::optional<std::uint32_t> inputTime() = 0;
    // The resource-id base of the X connection the events are sent on (0 when
    // there is none): the keyboard listener recognises our own events by it.
    virtual std::uint32_t clientIdBase() const = 0;
};

} // namespace typlark::platform
