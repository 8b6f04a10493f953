// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/SnippetStore.h"

#include "app/editor/EditorWindowController.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QUndoStack>
#include <QVBoxLayout>

#include "app/editor/EditorSheetHost.h"
#include "app/editor/EditorView.h"
#include "app/windows/SheetHost.h"
#include "ui/Metrics.h"

namespace typlark::app {

// -- The window ---------------------------------------------------------------------

EditorWindow::EditorWindow(EditorWindowController& controller)
    : m_controller(controller)
{
    setWindowTitle(QStringLiteral("Typlark"));
    // The import and export sheets hang from this window.
    SheetHost::markEditorWindow(*this);
    // The window cannot be shrunk below the minimum size from the editor metrics and opens at
    // their default size.
    setMinimumSize(ui::Metrics::Editor::minimumSize);
    resize(ui::Metrics::Editor::defaultSize);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The main menu is optional: when the factory is empty, the window gets no menu bar.
    if (m_controller.m_dependencies.makeMainMenu) {
        column->setMenuBar(m_controller.m_dependencies.makeMainMenu(this));
    }
    m_contentHost = new QWidget(this);
    m_contentHost->setObjectName(QStringLiteral("editorContentHost"));
    column->addWidget(m_contentHost, 1);
    // The stack is stored as a plain QObject pointer, so a reader can fetch it through QVariant
    // without knowing the model's type; it points into the model, which is why the model must
    // outlive the window.
    setProperty("undoStack", QVariant::fromValue<QObject*>(&m_controller.model().undoStack()));

    // Centred on the screen it opens on.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The window is centred using the primary screen's available area, which leaves out panels
        // and docks; for example, a centre of (960, 540) and an 800 by 600 window move it to (560,
        // 240).
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

void EditorWindow::focusFilter()
{
    m_controller.focusFilter();
}

bool EditorWindow::canFocusFilter() const
{
    return m_controller.canFocusFilter();
}

bool EditorWindow::event(QEvent* event)
{
    // Deactivation is the one event handled here; every event, this one included, still goes on to
    // the base class.
    if (event->type() == QEvent::WindowDeactivate) {
        // Another application, another window, or a sheet of this one.
        m_controller.model().commit();
    }
    return EscapableWindow::event(event);
}

void EditorWindow::closeEvent(QCloseEvent* event)
{
    // The draft is committed before the base class handles the close, so the model is written even
    // when closing only hides the window.
    m_controller.model().commit();
    EscapableWindow::closeEvent(event);
}

// -- The controller ------------------------------------------------------------------

EditorWindowController::EditorWindowController(Dependencies dependencies)
    : m_dependencies(std::move(dependencies))
    , m_model(std::make_unique<EditorModel>(m_dependencies.model))
{
    // The window is built before the sheet host and the view because both hang from it: the sheet
    // host takes it as parent, and the view goes into its content host.
    m_window = std::make_unique<EditorWindow>(*this);
    m_sheetHost = new EditorSheetHost(*m_model, m_dependencies.model.store, m_sheets, *m_window);
    auto* host = new QVBoxLayout(m_window->contentHost());
    host->setContentsMargins(0, 0, 0, 0);
    // The view is created without a parent; adding it to the content host's layout reparents it,
    // so the window owns and deletes it.
    m_view = new EditorView(*m_model, m_dependencies.links);
    host->addWidget(m_view);
}

EditorWindowController::~EditorWindowController()
{
    // The window's menu and property refer to the model: it goes first.
    m_window.reset();
    m_model.reset();
}

void EditorWindowController::show(const std::optional<core::Uuid>& selecting)
{
    if (selecting) {
        // If no group holds the snippet, the group id is cleared instead of being left at the
        // previous group.
        const auto holder = m_dependencies.model.store.groupContaining(*selecting);
        m_model->setGroupID(holder ? std::optional<core::Uuid>(holder->id) : std::nullopt);
        // The search is cleared so the chosen snippet cannot be hidden by an earlier filter.
        m_model->setSearch({});
        m_model->setSnippetID(*selecting);
        m_model->setSelection({*selecting});
    } else {
        // Before the window shows: its list lays its rows out as it appears,
        // for the group chosen here rather than for the whole library.
        m_model->selectFirstIfNeeded();
    }
    // When a presenter is supplied, it alone brings the window on screen; otherwise it is shown,
    // raised and activated directly.
    if (m_dependencies.present) {
        m_dependencies.present(m_window.get());
    } else {
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
    }
}

void EditorWindowController::showFindReplace()
{
    // Showing first keeps the usual selection of the first snippet; setting the sheet afterwards
    // replaces whatever sheet was up.
    show(std::nullopt);
    m_model->setSheet(EditorSheet{EditorSheet::FindReplace{}});
}

void EditorWindowController::focusFilter()
{
    // Requesting focus is skipped while either kind of sheet is up, so the same rule guards the
    // menu item and the call.
    if (!canFocusFilter()) {
        return;
    }
    m_model->requestFilterFocus();
}

bool EditorWindowController::canFocusFilter() const
{
    // Two checks are needed: the model's own sheet request, and any sheet actually open on the
    // window.
    return !m_model->sheet() && !m_window->hasSheet();
}

} // namespace typlark::app
