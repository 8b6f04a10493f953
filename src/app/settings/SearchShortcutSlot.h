// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/settings/ShortcutSlot.h"
#include "app/windows/LinkedText.h"

namespace typlark::core {
class SnippetStore;
}

namespace typlark::app {

class ShortcutConflictMonitor;
class ShortcutStore;

// The Search Snippets shortcut of the palette area as the settings window
// sees it: the recorder field, the conflict rows and the monitor's note.
class SearchShortcutSlot : public ShortcutSlot {
public:
    // The monitor may be null (it is made by a later start-up step); the
    // rows then stay empty.
    SearchShortcutSlot(ShortcutStore& shortcuts, ShortcutConflictMonitor* monitor, core::SnippetStore& store,
                       InAppLinkHandler links);

    std::optional<QString> display() const override;
    QWidget* makeRecorder(QWidget* parent) override;
    std::optional<QString> autoPickNote() const override;
    QWidget* makeConflictRows(QWidget* parent) override;

private:
    ShortcutStore& m_shortcuts;
    ShortcutConflictMonitor* m_monitor;
    core::SnippetStore& m_store;
    InAppLinkHandler m_links;
    core::Subscription m_shortcutChanged;
    core::Subscription m_monitorChanged;
};

} // namespace typlark::app
