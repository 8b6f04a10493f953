// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/EditorSheetHost.h"

#include <QApplication>
#include <QDialog>

#include "app/editor/EditorModel.h"
#include "app/editor/EditorSheetRegistry.h"

namespace typlark::app {

EditorSheetHost::EditorSheetHost(EditorModel& model, core::SnippetStore& store, const EditorSheetRegistry& registry,
                                 QWidget& window)
    : QObject(&window)
    , m_model(model)
    , m_store(store)
    , m_registry(registry)
    , m_window(window)
{
    // Every change of the model's sheet runs follow, which either leaves the dialog on screen,
    // replaces it, or closes it.
    connect(&m_model, &EditorModel::sheetChanged, this, &EditorSheetHost::follow);
}

EditorSheetHost::~EditorSheetHost()
{
    // The QPointer is null once the dialog is gone, so this deletes only a dialog that still
    // exists. It disconnects first so nothing the dialog emits while dying reaches this
    // half-destroyed host.
    if (m_dialog) {
        m_dialog->disconnect(this);
        delete m_dialog.data();
    }
}

void EditorSheetHost::closeShown()
{
    if (!m_dialog) {
        return;
    }
    QDialog* dialog = m_dialog.data();
    // Forget the dialog before hiding it, so a finished signal or a re-entrant follow sees nothing
    // shown and does not close it twice.
    m_dialog = nullptr;
    m_shownID.clear();
    dialog->disconnect(this);
    dialog->hide();
    // The dialog may be the caller (its own button dismissed it).
    dialog->deleteLater();
    if (m_focusBefore && m_focusBefore->isVisible()) {
        m_focusBefore->setFocus(Qt::OtherFocusReason);
    }
}

void EditorSheetHost::follow()
{
    const auto& sheet = m_model.sheet();
    if (!sheet) {
        closeShown();
        return;
    }
    const std::string id = sheet->id();
    // Same id while a dialog is up: keep it. For example, "history-A" then "history-B" differ, so
    // the history dialog is rebuilt for B.
    if (m_dialog && id == m_shownID) {
        return;
    }
    // With a dialog already up, the focus widget lies inside it, so the widget saved before the
    // first sheet is kept instead.
    const QPointer<QWidget> focus = m_dialog ? m_focusBefore : QPointer<QWidget>(QApplication::focusWidget());
    closeShown();
    // The context holds a reference to the sheet, so it points at this copy. The model's optional
    // can be replaced by setSheet while the factory or dismiss runs.
    const EditorSheet request = *sheet;
    std::unique_ptr<QDialog> made = m_registry.make(EditorSheetContext{
        m_model, m_store, request, &m_window, [model = &m_model] { model->setSheet(std::nullopt); }});
    if (!made) {
        // Nobody shows this sheet (yet): the model must not say one is up.
        m_model.setSheet(std::nullopt);
        return;
    }
    m_focusBefore = focus;
    m_dialog = made.release();
    m_shownID = id;
    // setParent with flags replaces the window flags; adding Qt::Dialog keeps the dialog a
    // separate window instead of a child widget drawn inside the editor.
    if (m_dialog->parentWidget() != &m_window) {
        m_dialog->setParent(&m_window, m_dialog->windowFlags() | Qt::Dialog);
    }
    m_dialog->setWindowModality(Qt::WindowModal);
    connect(m_dialog.data(), &QDialog::finished, this, [this, shown = m_dialog.data()] {
        if (m_dialog != shown) {
            return;
        }
        closeShown();
        // Skipped when dismiss already cleared the sheet, so the model is not set again.
        if (m_model.sheet()) {
            m_model.setSheet(std::nullopt);
        }
    });
    // open() shows the dialog and returns at once, unlike exec().
    m_dialog->open();
}

} // namespace typlark::app
