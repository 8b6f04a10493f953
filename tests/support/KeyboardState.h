// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The keyboard as the user leaves it, for tests on the test desktop: Caps
// Lock pressed as the keyboard would, and another layout, each put back
// when the test is done.

#include <chrono>

#include "DesktopHarness.h"
#include "platform/linux/X11KeyInjector.h"

namespace typlark::test {

// Presses Caps Lock as the keyboard would, and again when done.
class CapsLockOn {
public:
    explicit CapsLockOn(platform::X11KeyInjector& probe)
        : m_probe(probe)
    {
        run("xdotool key Caps_Lock");
        on = waitUntil([&] { return m_probe.capsLockOn(); }, std::chrono::seconds(5));
    }
    ~CapsLockOn()
    {
        if (m_probe.capsLockOn()) {
            run("xdotool key Caps_Lock");
            waitUntil([&] { return !m_probe.capsLockOn(); }, std::chrono::seconds(5));
        }
    }
    CapsLockOn(const CapsLockOn&) = delete;
    CapsLockOn& operator=(const CapsLockOn&) = delete;
    bool on = false;

private:
    platform::X11KeyInjector& m_probe;
};

// The German layout for the test's span, the US one after it.
class GermanLayout {
public:
    GermanLayout() { set = run("setxkbmap de").has_value(); }
    ~GermanLayout() { run("setxkbmap us"); }
    GermanLayout(const GermanLayout&) = delete;
    GermanLayout& operator=(const GermanLayout&) = delete;
    bool set = false;
};

} // namespace typlark::test
