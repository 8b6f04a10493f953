// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>

#include <string>

class QDialog;
class QWidget;

namespace typlark::core {
class SnippetStore;
} // namespace typlark::core

namespace typlark::app {

class EditorModel;
class EditorSheetRegistry;

// Shows the model's sheet over the editor window: one window-modal dialog at
// a time, made by the registry's factory for its case. A request of another
// id replaces the dialog on screen; a case nobody registered is cleared
// again; closing the dialog any way clears the model's sheet. When a sheet
// goes, the focus returns to the widget that had it, so the next Ctrl+Z
// reaches the editor's undo.
class EditorSheetHost : public QObject {
public:
    EditorSheetHost(EditorModel& model, core::SnippetStore& store, const EditorSheetRegistry& registry,
                    QWidget& window);
    ~EditorSheetHost() override;

    // The dialog on screen, or null.
    QDialog* current() const { return m_dialog; }

private:
    void follow();
    void closeShown();

    EditorModel& m_model;
    core::SnippetStore& m_store;
    const EditorSheetRegistry& m_registry;
    QWidget& m_window;
    QPointer<QDialog> m_dialog;
    std::string m_shownID;
    QPointer<QWidget> m_focusBefore;
};

} // namespace typlark::app
