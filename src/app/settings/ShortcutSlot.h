// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

#include "core/Signal.h"

class QWidget;

namespace typlark::app {

// The Search Snippets shortcut as the settings window sees it. Its adapter
// is the global-shortcut store's.
class ShortcutSlot {
public:
    virtual ~ShortcutSlot() = default;
    // The combination as Linux key caps ("Ctrl+Shift+Space"); none when no
    // shortcut is set.
    virtual std::optional<QString> display() const = 0;
    // The recorder control for the shortcut.
    virtual QWidget* makeRecorder(QWidget* parent) = 0;
    // A Markdown note set when the shortcut was moved off a combination
    // another application had taken.
    virtual std::optional<QString> autoPickNote() const = 0;
    // The rows that say what else claims the combination; null when there
    // are none to show.
    virtual QWidget* makeConflictRows(QWidget* parent) = 0;
    // Any of the above changed.
    core::Signal<> changed;
};

} // namespace typlark::app
