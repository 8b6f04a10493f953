// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <mutex>

#include "platform/GlobalShortcut.h"
#include "platform/linux/XDisplay.h"

class QSocketNotifier;

namespace typlark::platform {

// Whether another client holds the whole keyboard (a password prompt, a
// menu that has taken the keys), asked without ever taking it. `display`
// null: $DISPLAY. False when the display cannot be opened.
bool keyboardHeldByAnotherClient(const char* display);

// The global shortcut as a passive key grab on the root window, on an X
// connection of its own that the Qt event loop watches. The key is grabbed
// with every combination of Caps Lock, Num Lock and Scroll Lock, so it fires
// whatever lock is on, and grabbed again when the keyboard mapping changes.
// A grab another client already holds is refused by the server (BadAccess):
// that is how another application's shortcut shows.
class X11GlobalShortcut final : public GlobalShortcut {
public:
    // None when the display cannot be opened.
    static std::unique_ptr<X11GlobalShortcut> open(const char* display = nullptr);
    ~X11GlobalShortcut() override;

    std::optional<std::string> setKey(std::optional<ShortcutKey> key) override;
    std::optional<ShortcutKey> key() const override { return m_key; }
    void setSuspended(bool suspended) override;
    std::vector<ShortcutKey> heldByOthers(const std::vector<ShortcutKey>& keys) override;
    bool keyboardHeldByOther() override;

private:
    explicit X11GlobalShortcut(Display* display);
    std::optional<std::string> grab();
    void ungrab();
    void readEvents();
    std::vector<unsigned> lockVariants() const;
    bool grabAll(Display* display, unsigned keycode, unsigned modifiers, const std::vector<unsigned>& variants,
                 bool undoOnFailure) const;

    XDisplay m_display;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::optional<ShortcutKey> m_key;
    unsigned m_grabbedKeycode = 0;
    bool m_grabbed = false;
    bool m_suspended = false;
    bool m_pressed = false;
    // A second connection for probes from other threads.
    mutable std::mutex m_probeLock;
};

} // namespace typlark::platform
