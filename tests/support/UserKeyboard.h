// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

namespace typlark::test {

// The user's own keyboard on the test desktop. Every client that
// synthesizes keys (xdotool, Typlark) shares the server's XTEST keyboard;
// this one types through the server's own keyboard device instead (Xvfb
// has one that nothing else uses), so its keys are a physical keyboard's:
// another device than Typlark's, with modifiers of its own, that an
// XInput 2 grab of it holds back. ASCII text, in the layout the server
// has when each key is typed.
class UserKeyboard {
public:
    using KeySym = std::uint32_t;

    // None when the display has no keyboard device but the XTEST one.
    // From then on, for the rest of the desktop, keys held on that device
    // do not auto-repeat.
    static std::unique_ptr<UserKeyboard> open();
    ~UserKeyboard();
    UserKeyboard(const UserKeyboard&) = delete;
    UserKeyboard& operator=(const UserKeyboard&) = delete;

    void press(KeySym key);
    void release(KeySym key);
    // Press and release, with Shift around it for a character that needs
    // it (unless Shift is already held).
    void tap(KeySym key);
    // Each character tapped, `gap` apart; a character that needs Shift
    // gets it pressed and released around it. Returns once the server has
    // taken the last key.
    void type(std::string_view text, std::chrono::milliseconds gap = std::chrono::milliseconds(0));
    // As a fast typist rolls keys: each key is pressed `gap` after the one
    // before and that one let go of just after, so two keys are down at
    // once. Characters that need Shift are not rolled (typed as by tap).
    void typeRolled(std::string_view text, std::chrono::milliseconds gap);
    // Waits until the server has taken every key so far.
    void sync();
    // The XInput device it types through (to grab it as a hold does).
    int deviceId() const;

private:
    struct Device;
    unsigned keycodeOf(KeySym key);
    void send(KeySym key, bool down);
    explicit UserKeyboard(std::unique_ptr<Device> device);
    std::unique_ptr<Device> m_device;
    bool m_shiftHeld = false;
};

} // namespace typlark::test
