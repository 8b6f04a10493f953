// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <functional>

#include "core/Signal.h"
#include "core/Uuid.h"
#include "platform/FocusedElement.h"

namespace typlark::core {
struct Snippet;
} // namespace typlark::core

namespace typlark::app {

class ShortcutConflictMonitor;
class ShortcutStore;
class SuggestionCapture;
class SyncStatus;
class UpdateStatus;

// The areas of the application that own windows of their own. Each is one
// object in its folder of src/app, made from one line of the area table
// (AreaTable.cpp), which the entry point hands to the controller. An area
// that is absent: its openers and start-up steps then say "not available"
// (AppController).
enum class AreaKind {
    welcome,
    settings,
    editor,
    importExport,
    log,
    statistics,
    palette,
    suggestions,
    updates,
    sync,
};

// One area: its windows, its wiring and its start-up steps. Made once the
// controller's window registry exists, before the library loads, so a
// constructor only wires; work waits for start(). Lives on the GUI thread
// and goes before everything the controller owns.
class Area {
public:
    virtual ~Area() = default;

    virtual AreaKind kind() const = 0;
    // At each start-up step the controller runs for this kind of area
    // ("suggestions", "suggestions apply", "sync", "search palette",
    // "updates", "settings resume"), with the step's name.
    virtual void start(std::string_view step) { (void)step; }
    // At quit, in table order, before the library's final flush: commit
    // drafts, stop background work.
    virtual void quit() { }
    // When the session ends or the X connection broke, before the library's
    // flush: write drafts now (nothing is stopped; the process may go on).
    virtual void saveNow() { }
    // Opens (or raises) the area's main window.
    virtual void show() { }
};

// The areas whose windows open with more than "show".
class WelcomeArea : public Area {
public:
    AreaKind kind() const override { return AreaKind::welcome; }
    // pane: 0 welcome … 4 done; none continues where the user left off.
    virtual void show(std::optional<int> pane) = 0;
    void show() override { show(std::nullopt); }
};

class SettingsArea : public Area {
public:
    AreaKind kind() const override { return AreaKind::settings; }
    // page: a page word from settingsPageNamed(); guide: the page's guided
    // tour; section: an anchor inside the page.
    virtual void show(const std::optional<std::string>& page, bool guide,
                      const std::optional<std::string>& section) = 0;
    void show() override { show(std::nullopt, false, std::nullopt); }
    // Just before an update relaunches the application: remembers the page
    // shown, so the next start reopens it.
    virtual void rememberForUpdate() { }
};

class EditorArea : public Area {
public:
    AreaKind kind() const override { return AreaKind::editor; }
    virtual void show(const std::optional<core::Uuid>& selecting) = 0;
    void show() override { show(std::nullopt); }
    // The editor's trigger-issues and find-and-replace sheets, and a new
    // snippet in the selected group; the controller has shown the editor
    // just before each.
    virtual void showConflicts() = 0;
    virtual void showFindReplace() = 0;
    virtual void newSnippet() = 0;
    // The main menu's "New Group": a new group, shown in the editor.
    virtual void newGroup() = 0;
};

// The import and export sheets; the controller has shown the editor just
// before each.
class ImportExportArea : public Area {
public:
    AreaKind kind() const override { return AreaKind::importExport; }
    virtual void showImport() = 0;
    virtual void showExport() = 0;
    void show() override { showImport(); }
};

class UpdatesArea : public Area {
public:
    AreaKind kind() const override { return AreaKind::updates; }
    virtual void install() = 0;
    // The quiet check of Check Now and the main menu.
    virtual void checkForUpdates() = 0;
    // stage: the update window's stage word; notesFile: release notes to show.
    virtual void preview(const std::string& stage, const std::optional<std::string>& notesFile) = 0;
    // Title and subtitle of the tray menu's update row, while an update is offered.
    virtual std::optional<std::pair<std::string, std::string>> menuRow() const = 0;
    // The state and actions the settings window's Updates section shows.
    virtual UpdateStatus& status() = 0;
};

// Sync: the controller hands it the store's saves, removals and restores
// and asks it about scripts and the tray menu's sync row.
class SyncArea : public Area {
public:
    using GroupIDs = std::vector<core::Uuid>;

    AreaKind kind() const override { return AreaKind::sync; }
    // The state and actions the settings window's Sync page shows, over the
    // running sync; none before the "sync" start-up step.
    virtual std::unique_ptr<SyncStatus> makeStatus() = 0;

    virtual void saved(const GroupIDs& ids) = 0;
    virtual void removed(const GroupIDs& ids) = 0;
    virtual void restored(const GroupIDs& before, const GroupIDs& after) = 0;

    // The sentence an expansion ends with while the snippet's script waits
    // to be seen here; none when it may run.
    virtual std::optional<std::string> heldScript(const core::Snippet& snippet) const = 0;
    // The user has seen the snippet on this computer: its script may run.
    virtual void seen(const core::Uuid& snippetID) = 0;

    // For the tray menu's sync row.
    virtual bool modeOff() const = 0;
    virtual std::optional<std::string> failedMessage() const = 0;
    virtual std::size_t setAsideCount() const = 0;
};

// The search palette and the Search Snippets shortcut.
class PaletteArea : public Area {
public:
    AreaKind kind() const override { return AreaKind::palette; }
    void show() override { showAt(std::nullopt); }
    // Under the caret (the inline-search trigger), else centred.
    virtual void showAt(std::optional<platform::ScreenRect> caret) = 0;

    virtual ShortcutStore& shortcutStore() = 0;
    // None before the "shortcut conflicts" step.
    virtual ShortcutConflictMonitor* conflictMonitor() const = 0;

    // For the tray menu: the shortcut as shown, the number of conflicts and
    // the first one's sentence.
    virtual std::optional<std::string> searchShortcut() const = 0;
    virtual int conflictCount() const = 0;
    virtual std::string conflictSentence() const = 0;
    // Another application holds the whole keyboard (a password prompt).
    virtual bool keyboardHeldByOther() const = 0;
};

// Suggested snippets.
class SuggestionsArea : public Area {
public:
    AreaKind kind() const override { return AreaKind::suggestions; }
    // A phrase the tap captured (the expansion controller's phrase hook).
    virtual void record(const std::string& phrase) = 0;
    // The phrase capture the settings window's Suggestions page drives;
    // none before the "suggestions" step.
    virtual std::unique_ptr<SuggestionCapture> makeCapture() = 0;
    // The suggestions waiting for the user, and a watch on them (the
    // editor's badge); 0 and no watch before the "suggestions" step.
    virtual int pendingCount() const = 0;
    virtual core::Subscription watchPending(std::function<void()> changed) = 0;
};

} // namespace typlark::app
