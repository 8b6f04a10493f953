// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/import/ImportExportSheets.h"

#include <QDir>

#include <cstdlib>

#include "app/expansion/ExpansionController.h"
#include "app/import/ExportModel.h"
#include "app/import/ExportSheet.h"
#include "app/import/ImportDialogs.h"
#include "app/import/ImportModel.h"
#include "app/import/ImportSheet.h"
#include "app/windows/SheetHost.h"
#include "core/FlightRecorder.h"
#include "importers/Importers.h"
#include "platform/FileChooser.h"
#include "platform/FileManager.h"

namespace typlark::app {

namespace {

// XDG_CONFIG_HOME is used when it is set and not empty, otherwise ~/.config. For example, with it
// unset and home /home/u, the result is /home/u/.config/espanso.
std::filesystem::path espansoFolder()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::filesystem::path base = config && *config
        ? std::filesystem::path(config)
        : std::filesystem::path(QDir::homePath().toStdString()) / ".config";
    return base / "espanso";
}

} // namespace

ImportExportSheets::ImportExportSheets(ImportContext context)
    : m_context(std::move(context))
{
}

// quit() joins the background jobs before any member they use is destroyed.
ImportExportSheets::~ImportExportSheets()
{
    quit();
}

platform::FileChooser& ImportExportSheets::files()
{
    // Made on first use and then shared by the import and export sheets.
    if (!m_files) {
        m_files = m_context.fileChooser();
    }
    return *m_files;
}

QWidget* ImportExportSheets::editorWindow()
{
    return SheetHost::editorWindow(true);
}

void ImportExportSheets::runInBackground(std::function<void()> job)
{
    m_workers.start(std::move(job));
}

// The workers are joined before either model is dismissed, so no job is still running once the
// models are handed to deleteLater.
void ImportExportSheets::quit()
{
    // A search has a deadline of its own and a reader stops at its limits:
    // both end soon.
    m_workers.joinAll();
    dismissImport();
    dismissExport();
}

void ImportExportSheets::showImport()
{
    // A second request raises the open sheet instead, keeping its model and choices.
    if (m_importSheet) {
        m_importSheet->raise();
        m_importSheet->activateWindow();
        return;
    }
    ImportServices services;
    services.store = &m_context.store;
    services.recorder = &m_context.recorder;
    services.backups = &m_context.backups;
    services.appVersion = m_context.version;
    services.scheduler = &m_context.scheduler;
    // Jobs run on this area's workers, which quit() joins.
    services.runInBackground = [this](std::function<void()> job) { runInBackground(std::move(job)); };
    services.rebuildMatcher = [this] {
        if (auto* expansion = m_context.expansion()) {
            expansion->rebuildMatcher();
        }
    };
    services.plan = [](const std::filesystem::path& url) { return importers::Importers::plan(url); };
    services.detect = [](const std::filesystem::path& home) { return importers::TextExpanderLocalStore::detect(home); };
    services.findLibraries = [](std::chrono::duration<double> timeout) {
        return importers::TextExpanderLocalStore::findLibraries(timeout);
    };
    services.home = QDir::homePath().toStdString();
    services.espansoFolder = espansoFolder();
    // The Espanso folder is captured by value when the sheet opens.
    services.chooseFile = [this, folder = services.espansoFolder](QWidget* window, ImportServices::Answer answer) {
        importDialogs::chooseImportFile(&files(), window, folder, std::move(answer));
    };
    services.chooseFolder = [this](QWidget* window, ImportServices::Answer answer) {
        importDialogs::chooseTextExpanderFolder(&files(), window, std::move(answer));
    };
    // Each opening gets a fresh model. The sheet keeps a reference to it, so the model must stay
    // alive as long as the sheet.
    m_importModel = std::make_unique<ImportModel>(std::move(services));
    auto* sheet = new ImportSheet(
        *m_importModel, [this] { dismissImport(); }, editorWindow());
    m_importSheet = sheet;
    sheet->show();
    m_context.recorder.record(core::FlightKind::window, "import sheet shown");
    m_context.registerWindow("import sheet", sheet);
}

void ImportExportSheets::showExport()
{
    if (m_exportSheet) {
        m_exportSheet->raise();
        m_exportSheet->activateWindow();
        return;
    }
    ExportServices services;
    services.store = &m_context.store;
    services.recorder = &m_context.recorder;
    // The export's date comes from the context's clock.
    services.now = [this] { return m_context.clock.now(); };
    services.chooseDestination = [this](QWidget* window, const std::string& name, ExportServices::Answer answer) {
        importDialogs::chooseExportDestination(&files(), window, name, std::move(answer));
    };
    // Shows the written file in the context's file manager.
    services.reveal = [this](const std::filesystem::path& file) { m_context.fileManager().showItems({file}); };
    m_exportModel = std::make_unique<ExportModel>(std::move(services));
    auto* sheet = new ExportSheet(
        *m_exportModel, [this] { dismissExport(); }, editorWindow());
    m_exportSheet = sheet;
    sheet->show();
    m_context.recorder.record(core::FlightKind::window, "export sheet shown");
    m_context.registerWindow("export sheet", sheet);
}

void ImportExportSheets::dismissImport()
{
    // Called from the sheet's own buttons: the dialog goes once its event
    // is handled, the model with it.
    if (m_importSheet) {
        // The pointer is cleared at once, so the next showImport() builds a new sheet even before
        // the deferred delete runs.
        m_importSheet->hide();
        m_importSheet->deleteLater();
        m_importSheet = nullptr;
    }
    if (m_importModel) {
        // The model is released from its unique_ptr and deleted later, together with the sheet.
        // Deleting it at once would leave the sheet, still handling the click, holding a dangling
        // reference.
        m_importModel.release()->deleteLater();
    }
}

void ImportExportSheets::dismissExport()
{
    if (m_exportSheet) {
        m_exportSheet->hide();
        m_exportSheet->deleteLater();
        m_exportSheet = nullptr;
    }
    // Same as for import: the export sheet holds a reference to this model until the sheet itself
    // is deleted.
    if (m_exportModel) {
        m_exportModel.release()->deleteLater();
    }
}

// The area is returned behind the Area interface, with its context moved in.
std::unique_ptr<Area> makeImportExportArea(ImportContext context)
{
    return std::make_unique<ImportExportSheets>(std::move(context));
}

} // namespace typlark::app
