// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/editor/EditorLinks.h"
#include "app/editor/EditorModel.h"
#include "app/editor/EditorSheetRegistry.h"
#include "app/windows/EscapableWindow.h"
#include "core/Uuid.h"

class QMenuBar;

namespace typlark::app {

class EditorSheetHost;
class EditorView;
class EditorWindowController;

// The editor's window: the desktop's own title bar and frame, the main menu
// bar, and a content host for the editor's view. It answers the main menu's
// "Find…" (focusFilter) and hands its undo stack to the menu's Undo and Redo
// (the "undoStack" property) for when no text field has focus.
class EditorWindow : public EscapableWindow {
    Q_OBJECT
public:
    explicit EditorWindow(EditorWindowController& controller);

    QWidget* contentHost() const { return m_contentHost; }

    Q_INVOKABLE void focusFilter();
    // Whether "Find…" is offered: not while a sheet is up.
    Q_INVOKABLE bool canFocusFilter() const;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    EditorWindowController& m_controller;
    QWidget* m_contentHost = nullptr;
};

// Owns the one editor window of the process and its model; both live until
// the process ends, and closing the window only hides it. The draft is
// written whenever the window closes or is deactivated (which a window-modal
// sheet also does).
class EditorWindowController {
public:
    struct Dependencies {
        EditorModel::Dependencies model;
        // The main menu bar for the window.
        std::function<QMenuBar*(QWidget* window)> makeMainMenu;
        // Brings a window on screen (the window registry); show() and raise
        // when empty.
        std::function<void(QWidget* window)> present;
        // What the editor's views open elsewhere in the application.
        EditorLinks links;
    };

    explicit EditorWindowController(Dependencies dependencies);
    ~EditorWindowController();
    EditorWindowController(const EditorWindowController&) = delete;
    EditorWindowController& operator=(const EditorWindowController&) = delete;

    EditorModel& model() { return *m_model; }
    EditorWindow& window() { return *m_window; }
    // The sheets the window can show; register before the first request.
    EditorSheetRegistry& sheetRegistry() { return m_sheets; }
    EditorSheetHost& sheetHost() { return *m_sheetHost; }
    EditorView& view() { return *m_view; }

    // Brings the window forward; with an id, shows that snippet in its
    // group, alone in the selection, with the search cleared.
    void show(const std::optional<core::Uuid>& selecting);
    // Shows the window with find and replace over it (replacing any sheet).
    void showFindReplace();
    // Asks the view to focus the search field, unless a sheet is up.
    void focusFilter();
    bool canFocusFilter() const;

private:
    friend class EditorWindow;

    Dependencies m_dependencies;
    EditorSheetRegistry m_sheets;
    std::unique_ptr<EditorModel> m_model;
    std::unique_ptr<EditorWindow> m_window;
    // Owned by the window (a child object).
    EditorSheetHost* m_sheetHost = nullptr;
    EditorView* m_view = nullptr;
};

} // namespace typlark::app
