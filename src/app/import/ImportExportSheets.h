// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>

#include <functional>
#include <memory>

#include "app/Area.h"
#include "app/AreaContexts.h"
#include "app/import/ExportSheet.h"
#include "app/import/ImportSheet.h"
#include "core/WorkerThreads.h"

class QWidget;

namespace typlark::platform {
class FileChooser;
}

namespace typlark::app {

class ExportModel;
class ImportModel;

// The import and export sheets, one of each at a time, on the editor window.
// Each opening makes a fresh model; dismissing drops model and dialog. Reading
// files and the TextExpander search run on threads of this area, joined at
// quit, so nothing they touch goes before them.
class ImportExportSheets final : public ImportExportArea {
public:
    explicit ImportExportSheets(ImportContext context);
    ~ImportExportSheets() override;

    void showImport() override;
    void showExport() override;
    void quit() override;

    ImportModel* importModel() { return m_importModel.get(); }
    ImportSheet* importSheet() { return m_importSheet; }
    ExportModel* exportModel() { return m_exportModel.get(); }
    ExportSheet* exportSheet() { return m_exportSheet; }

    // The editor window shown at this moment, if any.
    static QWidget* editorWindow();

private:
    void runInBackground(std::function<void()> job);
    void dismissImport();
    void dismissExport();

    ImportContext m_context;
    // The desktop's file chooser; made on first use.
    platform::FileChooser& files();
    std::unique_ptr<platform::FileChooser> m_files;
    std::unique_ptr<ImportModel> m_importModel;
    QPointer<ImportSheet> m_importSheet;
    std::unique_ptr<ExportModel> m_exportModel;
    QPointer<ExportSheet> m_exportSheet;
    core::WorkerThreads m_workers;
};

std::unique_ptr<Area> makeImportExportArea(ImportContext context);

} // namespace typlark::app
