// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "core/Signal.h"

namespace typlark::platform {

// Whether an input method is composing text (a CJK candidate window, an
// IBus or Fcitx engine that is more than a keyboard layout): typed keys are
// then not yet text, and nothing should expand. With no input method
// running, nothing is composing.
class InputMethodState {
public:
    virtual ~InputMethodState() = default;
    // Asked on the GUI thread: implementations answer within a short limit.
    virtual bool composing() const = 0;

    // Published on the GUI thread when the input method may have switched
    // (another engine, a mode turned on or off), also inside one window.
    core::Signal<> changed;
};

// IBus and Fcitx over D-Bus.
std::unique_ptr<InputMethodState> makeDesktopInputMethodState();

} // namespace typlark::platform
