// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/Area.h"
#include "core/Signal.h"
#include "core/WorkerThreads.h"
#include "platform/FocusedElement.h"

namespace typlark::platform {
class GlobalShortcut;
class WindowFocus;
} // namespace typlark::platform

namespace typlark::app {

class SearchPaletteController;
class ShortcutConflictMonitor;
class ShortcutStore;

// The search palette and the Search Snippets shortcut: the palette window,
// the desktop-wide key grab that toggles it, the recorder's storage, and the
// monitor of clashes with other applications' shortcuts.
class PaletteArea : public Area {
public:
    explicit PaletteArea(AppController& app);
    ~PaletteArea() override;

    AreaKind kind() const override { return AreaKind::palette; }
    // "search palette": the palette and the grab; "shortcut conflicts": the
    // monitor and its first scan.
    void start(std::string_view step) override;
    void quit() override;
    void show() override { showAt(std::nullopt); }
    // Under the caret (the inline-search trigger), else centred.
    void showAt(std::optional<platform::ScreenRect> caret);

    ShortcutStore& shortcutStore() { return *m_shortcuts; }
    // None before the "shortcut conflicts" step.
    ShortcutConflictMonitor* conflictMonitor() const { return m_monitor.get(); }
    SearchPaletteController* palette() const { return m_palette.get(); }

    // For the tray menu: the shortcut as shown, the number of conflicts and
    // the first one's sentence.
    std::optional<std::string> searchShortcut() const;
    int conflictCount() const;
    // Another application holds the whole keyboard (a password prompt).
    bool keyboardHeldByOther() const;
    std::string conflictSentence() const;

private:
    void registerShortcut();
    std::optional<std::string> frontmostAppName();

    AppController& m_app;
    std::unique_ptr<ShortcutStore> m_shortcuts;
    std::unique_ptr<platform::GlobalShortcut> m_global;
    std::unique_ptr<platform::WindowFocus> m_focus;
    std::unique_ptr<SearchPaletteController> m_palette;
    std::unique_ptr<ShortcutConflictMonitor> m_monitor;
    int m_changedObserver = 0;
    int m_recordingObserver = 0;
    // Shortcut scans: they probe m_global, so they are joined first.
    core::WorkerThreads m_scans;
};

std::unique_ptr<Area> makePaletteArea(AppController& app);

} // namespace typlark::app
