// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/SnippetEditorArea.h"

#include "app/AppController.h"
#include "app/Area.h"
#include "app/editor/sheets/EditorSheets.h"

namespace typlark::app {

SnippetEditorArea::SnippetEditorArea(AppController& app)
    : m_app(app)
    , m_link(app)
{
}

SnippetEditorArea::~SnippetEditorArea() = default;

SuggestionsArea* SnippetEditorArea::suggestions() const
{
    return dynamic_cast<SuggestionsArea*>(m_app.area(AreaKind::suggestions));
}

EditorWindowController& SnippetEditorArea::ensure()
{
    if (!m_controller) {
        EditorWindowController::Dependencies deps{
            EditorModel::Dependencies{m_app.store(), m_app.recorder(), m_app.scheduler(), m_app.clock(), m_link},
            [this](QWidget* window) { return m_app.makeMainMenu(window); },
            [this](QWidget* window) { m_app.present(window); },
            EditorLinks{
                [this] { m_app.showImport(); },
                [this] { m_app.showExport(); },
                [this] { m_app.showLog(); },
                [this] { m_app.showStatistics(); },
                [this] { m_app.showSuggestions(); },
                [this] {
                    const SuggestionsArea* area = suggestions();
                    return area ? area->pendingCount() : 0;
                },
                [this](std::function<void()> changed) {
                    SuggestionsArea* area = suggestions();
                    return area ? area->watchPending(std::move(changed)) : core::Subscription();
                },
            },
        };
        m_controller = std::make_unique<EditorWindowController>(std::move(deps));
        registerEditorSheets(m_controller->sheetRegistry(),
                             EditorSheetEnvironment{m_app.recorder(), m_app.clock(), m_link, &m_app.apps(),
                                                    [this](const QUrl& url) { m_app.handleURL(url.toString()); }});
    }
    return *m_controller;
}

void SnippetEditorArea::show(const std::optional<core::Uuid>& selecting)
{
    EditorWindowController& editor = ensure();
    editor.show(selecting);
    m_app.registerWindow("editor", &editor.window());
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
    if (m_controller) {
        m_controller->model().commit();
    }
}

void SnippetEditorArea::quit()
{
    commit();
}

void SnippetEditorArea::saveNow()
{
    commit();
}

std::unique_ptr<Area> makeEditorArea(AppController& app)
{
    return std::make_unique<SnippetEditorArea>(app);
}

} // namespace typlark::app
