// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <memory>
#include <optional>

#include "platform/InputMethodState.h"

class QDBusServiceWatcher;
class QFileSystemWatcher;

namespace typlark::platform {

// Whether an input method is composing: an IBus engine other than a plain
// keyboard layout, or an active Fcitx input method. Asked over D-Bus with a
// short time limit; with neither running nothing is composing. GUI thread.
//
// A switch is heard without asking: IBus's GlobalEngineChanged on its own
// bus (watched from the first answer IBus gives, and again whenever IBus
// writes a new address file: started after Typlark, or restarted), and any
// signal the running Fcitx 5 sends on the session bus (its tray item's and
// input panel's updates; it has no signal of its own for a switch) publish
// `changed`, as do IBus and Fcitx 5 coming and going.
class DBusInputMethodState final : public InputMethodState {
public:
    DBusInputMethodState();
    ~DBusInputMethodState() override;

    // The IBus bus address: $IBUS_ADDRESS, else the newest address file
    // under ~/.config/ibus/bus. Empty when IBus is not running.
    static QString ibusAddress();

    bool composing() const override;

    // An IBus engine name that is only a keyboard layout ("xkb:us::eng").
    static bool isPlainLayout(const QString& engine);

private:
    class Watch;

    std::optional<bool> ibus() const;
    // IBus's address folder (or, until IBus first runs, the nearest folder
    // above it) is watched; a change there reattaches the IBus watch.
    void watchIBusFiles();
    void ibusFilesChanged();

    // The IBus address last reached; empty until found or after IBus failed.
    mutable QString m_ibusAddress;
    // The IBus address whose engine changes are watched.
    mutable QString m_watchedIBus;
    std::unique_ptr<Watch> m_watch;
    std::unique_ptr<QFileSystemWatcher> m_ibusFiles;
    std::unique_ptr<QDBusServiceWatcher> m_fcitx;
};

} // namespace typlark::platform
