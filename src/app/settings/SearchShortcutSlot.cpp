// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/SearchShortcutSlot.h"

#include "app/settings/ShortcutConflictRows.h"
#include "app/shortcuts/ShortcutConflictMonitor.h"
#include "app/shortcuts/ShortcutField.h"
#include "app/shortcuts/ShortcutStore.h"

namespace typlark::app {

SearchShortcutSlot::SearchShortcutSlot(ShortcutStore& shortcuts, ShortcutConflictMonitor* monitor,
                                       core::SnippetStore& store, InAppLinkHandler links)
    : m_shortcuts(shortcuts)
    , m_monitor(monitor)
    , m_store(store)
    , m_links(std::move(links))
{
    // Only a change to the Search Snippets name is passed on; edits to other shortcuts stay silent
    // here.
    m_shortcutChanged = m_shortcuts.changed.subscribe([this](const std::string& name) {
        if (name == ShortcutStore::searchSnippets) {
            changed.publish();
        }
    });
    if (m_monitor) {
        // Every monitor change is republished, with no filter.
        m_monitorChanged = m_monitor->changed.subscribe([this] { changed.publish(); });
    }
}

std::optional<QString> SearchShortcutSlot::display() const
{
    // This is empty when no combination is set; the rail then shows "Not set".
    if (const auto combo = m_shortcuts.shortcut(ShortcutStore::searchSnippets)) {
        return QString::fromStdString(combo->display());
    }
    return std::nullopt;
}

QWidget* SearchShortcutSlot::makeRecorder(QWidget* parent)
{
    // Each call makes a new field bound to the Search Snippets name, owned by the given parent.
    return new ShortcutField(m_shortcuts, std::string(ShortcutStore::searchSnippets), parent);
}

std::optional<QString> SearchShortcutSlot::autoPickNote() const
{
    // autoPickNote is asked twice: once to test that it is there, and once to read it.
    if (m_monitor && m_monitor->autoPickNote()) {
        return QString::fromStdString(*m_monitor->autoPickNote());
    }
    return std::nullopt;
}

QWidget* SearchShortcutSlot::makeConflictRows(QWidget* parent)
{
    // Without a monitor there are no rows to make, and callers get null.
    if (!m_monitor) {
        return nullptr;
    }
    return new ShortcutConflictRows(m_monitor, m_shortcuts, m_store, m_links, parent);
}

} // namespace typlark::app
