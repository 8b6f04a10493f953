// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/SnippetEditorArea.h"

#include "app/Area.h"
#include "app/editor/sheets/EditorSheets.h"

namespace typlark::app {

// m_link is built from m_context.expansion; this is only valid because m_context is declared
// before m_link and so is initialised first.
SnippetEditorArea::SnippetEditorArea(EditorContext context)
    : m_context(std::move(context))
    , m_link(m_context.expansion)
{
}

SnippetEditorArea::~SnippetEditorArea() = default;

// Builds the controller and its model once, on the first request that needs the editor; every
// later call returns the same controller.
EditorWindowController& SnippetEditorArea::ensure()
{
    if (!m_controller) {
        EditorWindowController::Dependencies deps{
            EditorModel::Dependencies{m_context.store, m_context.recorder, m_context.scheduler, m_context.clock,
                                      m_link},
            m_context.makeMainMenu,
            m_context.windows.present,
            EditorLinks{
                m_context.showImport,
                m_context.showExport,
                m_context.showLog,
                m_context.showStatistics,
                m_context.showSuggestions,
                [this] {
                    // The suggestions area is looked up on every call and may be null, in which
                    // case there are 0 pending and watching yields an empty subscription.
                    const SuggestionsArea* area = m_context.suggestions();
                    return area ? area->pendingCount() : 0;
                },
                [this](std::function<void()> changed) {
                    SuggestionsArea* area = m_context.suggestions();
                    return area ? area->watchPending(std::move(changed)) : core::Subscription();
                },
            },
        };
        m_controller = std::make_unique<EditorWindowController>(std::move(deps));
        // Sheets are registered on the new controller's registry right after it is created, before
        // anything is shown.
        registerEditorSheets(
            m_controller->sheetRegistry(),
            EditorSheetEnvironment{m_context.recorder, m_context.clock, m_link, &m_context.apps(),
                                   [this](const QUrl& url) { m_context.windows.handleURL(url.toString()); }});
    }
    return *m_controller;
}

void SnippetEditorArea::show(const std::optional<core::Uuid>& selecting)
{
    EditorWindowController& editor = ensure();
    editor.show(selecting);
    // The window is registered under "editor" again on every show.
    m_context.windows.registerWindow("editor", &editor.window());
}

void SnippetEditorArea::showConflicts()
{
    ensure().model().setSheet(EditorSheet{EditorSheet::Issues{}});
}

void SnippetEditorArea::showFindReplace()
{
    ensure().showFindReplace();
}

void SnippetEditorArea::newSnippet()
{
    ensure().model().newSnippet();
}

void SnippetEditorArea::newGroup()
{
    ensure().model().newGroup();
}

void SnippetEditorArea::commit()
{
    // If the editor was never opened there is nothing to write, and quit and save do not create
    // the window just to commit.
    if (m_controller) {
        m_controller->model().commit();
    }
}

// Quitting only commits the draft; the window and the controller stay alive.
void SnippetEditorArea::quit()
{
    commit();
}

void SnippetEditorArea::saveNow()
{
    commit();
}

std::unique_ptr<Area> makeEditorArea(EditorContext context)
{
    return std::make_unique<SnippetEditorArea>(std::move(context));
}

} // namespace typlark::app
