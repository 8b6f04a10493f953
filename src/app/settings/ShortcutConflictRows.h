// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <optional>
#include <vector>

#include "app/windows/LinkedText.h"
#include "core/Signal.h"
#include "shortcuts/ShortcutClaim.h"

class QVBoxLayout;

namespace typlark::core {
class SnippetStore;
}

namespace typlark::app {

class ShortcutConflictMonitor;
class ShortcutStore;

// Under the Search Snippets recorder: whether anything else on the desktop
// claims the combination, with the first free alternative and "Keep It"
// when something does, and the list of every global shortcut the scan
// found. Redraws itself from the monitor and the settings.
class ShortcutConflictRows : public QWidget {
public:
    // No monitor (the application is still starting): the block is empty.
    ShortcutConflictRows(ShortcutConflictMonitor* monitor, ShortcutStore& shortcuts, core::SnippetStore& store,
                         InAppLinkHandler links, QWidget* parent = nullptr);
    ~ShortcutConflictRows() override;

    bool showingAll() const { return m_showingAll; }
    void setShowingAll(bool on);

    // The full list's order: by owner, case-sensitive code-point order, a
    // stable sort so one owner's claims keep their scan order.
    static std::vector<shortcuts::ShortcutClaim> listOrder(std::vector<shortcuts::ShortcutClaim> claims);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* warningPanel(const std::vector<shortcuts::ShortcutClaim>& conflicts);
    QWidget* statusRow();
    QWidget* rescanButtons();
    QWidget* listPanel();

    ShortcutConflictMonitor* m_monitor;
    ShortcutStore& m_shortcuts;
    core::SnippetStore& m_store;
    InAppLinkHandler m_links;
    QVBoxLayout* m_column;
    bool m_showingAll = false;
    bool m_askedForScan = false;
    core::Subscription m_monitorChanged;
    core::Subscription m_settingsChanged;
    core::Subscription m_shortcutChanged;
};

} // namespace typlark::app
