// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <memory>
#include <mutex>

#include "app/editor/EditorLinks.h"
#include "core/LifetimeGuard.h"
#include "core/WorkerThreads.h"

class QMenu;

namespace typlark::ui {
class Button;
}

namespace typlark::app {

class EditorColumns;
class EditorModel;
class EditorPane;
class EditorSidebar;
class FilterField;
class SnippetListColumn;
class SpellChecker;

// The editor window's content: the 52-pixel title row ("Typlark", New
// Snippet, Duplicate, Delete, the filter and the "…" menu), a hairline, and
// the sidebar, the snippet list and the detail pane side by side.
class EditorView : public QWidget {
public:
    EditorView(EditorModel& model, EditorLinks links, QWidget* parent = nullptr);
    ~EditorView() override;

    ui::Button* newSnippetButton() const { return m_new; }
    ui::Button* duplicateButton() const { return m_duplicate; }
    ui::Button* deleteButton() const { return m_delete; }
    FilterField* filter() const { return m_filter; }
    QWidget* moreButton() const { return m_more; }
    EditorSidebar* sidebar() const { return m_sidebar; }
    SnippetListColumn* list() const { return m_list; }
    EditorPane* pane() const { return m_pane; }
    EditorColumns* columns() const { return m_columns; }
    // Whether the dictionary has been read (see loadSpelling).
    bool spellingLoaded() const { return m_spelling != nullptr; }
    // The "…" menu as it reads now.
    QMenu* makeMoreMenu(QWidget* parent);
    // Shows the first snippet, when none is shown, before showing.
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeTitleBar();
    void loadSpelling();
    void takeSpelling();
    void refreshButtons();
    void duplicate();
    void remove();

    EditorModel& m_model;
    EditorLinks m_links;
    std::unique_ptr<SpellChecker> m_spelling;
    // The loader's checker, handed over under the lock: what the queued call
    // carries is destroyed on whichever thread lets go of it last.
    std::mutex m_loadedMutex;
    std::unique_ptr<SpellChecker> m_loaded;
    // Reads the dictionary off the GUI thread: it takes longer than the
    // rest of the window together.
    core::WorkerThreads m_spellingLoader;
    // The loader's answer finds a view that went first gone.
    core::LifetimeGuard m_guard;
    ui::Button* m_new = nullptr;
    ui::Button* m_duplicate = nullptr;
    ui::Button* m_delete = nullptr;
    FilterField* m_filter = nullptr;
    QWidget* m_more = nullptr;
    EditorColumns* m_columns = nullptr;
    EditorSidebar* m_sidebar = nullptr;
    SnippetListColumn* m_list = nullptr;
    EditorPane* m_pane = nullptr;
};

} // namespace typlark::app
