// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "platform/InputMethodState.h"

namespace typlark::platform {

// Whether an input method is composing: an IBus engine other than a plain
// keyboard layout, or an active Fcitx input method. Asked over D-Bus with a
// short time limit; with neither running nothing is composing. GUI thread.
class DBusInputMethodState final : public InputMethodState {
public:
    // The IBus bus address: $IBUS_ADDRESS, else the newest address file
    // under ~/.config/ibus/bus. Empty when IBus is not running.
    static QString ibusAddress();

    bool composing() const override;

    // An IBus engine name that is only a keyboard layout ("xkb:us::eng").
    static bool isPlainLayout(const QString& engine);

private:
    // The IBus address last reached; empty until found or after IBus failed.
    mutable QString m_ibusAddress;
};

} // namespace typlark::platform
