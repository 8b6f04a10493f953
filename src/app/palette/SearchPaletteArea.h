// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/Area.h"
#include "app/AreaContexts.h"
#include "core/Signal.h"
#include "core/WorkerThreads.h"
#include "platform/FocusedElement.h"

namespace typlark::platform {
class GlobalShortcut;
class KeybindingSettings;
class WindowFocus;
} // namespace typlark::platform

namespace typlark::app {

class SearchPaletteController;
class ShortcutConflictMonitor;
class ShortcutStore;

// The search palette and the Search Snippets shortcut: the palette window,
// the desktop-wide key grab that toggles it, the recorder's storage, and the
// monitor of clashes with other applications' shortcuts.
class SearchPaletteArea final : public PaletteArea {
public:
    explicit SearchPaletteArea(PaletteContext context);
    ~SearchPaletteArea() override;

    // "search palette": the palette and the grab; "shortcut conflicts": the
    // monitor and its first scan.
    void start(std::string_view step) override;
    void quit() override;
    void showAt(std::optional<platform::ScreenRect> caret) override;

    ShortcutStore& shortcutStore() override { return *m_shortcuts; }
    ShortcutConflictMonitor* conflictMonitor() const override { return m_monitor.get(); }
    SearchPaletteController* palette() const { return m_palette.get(); }

    std::optional<std::string> searchShortcut() const override;
    int conflictCount() const override;
    bool keyboardHeldByOther() const override;
    std::string conflictSentence() const override;

private:
    void registerShortcut();
    std::optional<std::string> frontmostAppName();

    PaletteContext m_context;
    std::unique_ptr<ShortcutStore> m_shortcuts;
    std::unique_ptr<platform::GlobalShortcut> m_global;
    std::unique_ptr<platform::WindowFocus> m_focus;
    // Shared with the scans that read it.
    std::shared_ptr<platform::KeybindingSettings> m_keybindings;
    std::unique_ptr<SearchPaletteController> m_palette;
    std::unique_ptr<ShortcutConflictMonitor> m_monitor;
    int m_changedObserver = 0;
    int m_recordingObserver = 0;
    // Shortcut scans: they probe m_global, so they are joined first.
    core::WorkerThreads m_scans;
};

std::unique_ptr<Area> makePaletteArea(PaletteContext context);

} // namespace typlark::app
