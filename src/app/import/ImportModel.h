// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/LifetimeGuard.h"
#include "importers/ImportPlan.h"
#include "importers/Importer.h"
#include "importers/TextExpanderLocalStore.h"

namespace typlark::core {
class BackupManager;
class FlightRecorder;
class Scheduler;
class SnippetStore;
} // namespace typlark::core

namespace typlark::app {

// What the import flow needs of the application. Tests give a fake reader
// registry and run background work inline.
struct ImportServices {
    core::SnippetStore* store = nullptr;
    core::FlightRecorder* recorder = nullptr;
    const core::BackupManager* backups = nullptr;
    std::string appVersion;
    // Brings a result back to the GUI thread; callable from any thread.
    core::Scheduler* scheduler = nullptr;
    // Runs slow work (reading files, the search) off the GUI thread.
    std::function<void(std::function<void()>)> runInBackground;
    std::function<void()> rebuildMatcher;
    // The reader registry.
    std::function<importers::PlanResult(const std::filesystem::path&)> plan;
    std::function<importers::TextExpanderLocalStore(const std::filesystem::path& home)> detect;
    std::function<std::vector<importers::TextExpanderLocalStore::Library>(std::chrono::duration<double>)> findLibraries;
    std::filesystem::path home;
    // $XDG_CONFIG_HOME/espanso (~/.config/espanso).
    std::filesystem::path espansoFolder;
    // Asks the user for a file or folder to import, or for a folder holding
    // TextExpander data; the answer comes later (none when cancelled).
    using Answer = std::function<void(std::optional<std::filesystem::path>)>;
    std::function<void(QWidget* window, Answer)> chooseFile;
    std::function<void(QWidget* window, Answer)> chooseFolder;
};

// The import flow behind the import sheet: where the snippets come from, the
// plan read from there, the user's answer to how they should fire, and the
// import itself. Lives on the GUI thread as long as its sheet; work that
// ends after it is gone finds it gone and changes nothing.
class ImportModel : public QObject {
    Q_OBJECT
public:
    enum class Source { espanso, installed, found, file };
    enum class Stage { choosing, previewing, importing, done };

    static std::string_view toRaw(Source source);
    static std::optional<Source> sourceFromRaw(std::string_view raw);

    explicit ImportModel(ImportServices services, QObject* parent = nullptr);
    ~ImportModel() override;

    Source source() const { return m_source; }
    void setSource(Source source);
    Stage stage() const { return m_stage; }
    const std::optional<importers::TextExpanderLocalStore>& localStore() const { return m_localStore; }
    const std::vector<importers::TextExpanderLocalStore::Library>& libraries() const { return m_libraries; }
    bool searching() const { return m_searching; }
    bool searched() const { return m_searched; }
    bool reading() const { return m_reading; }
    const std::optional<std::filesystem::path>& fileURL() const { return m_fileURL; }
    const std::optional<importers::ImportPlan>& plan() const { return m_plan; }
    const std::optional<std::string>& error() const { return m_error; }
    const std::optional<importers::ImportOutcome>& outcome() const { return m_outcome; }
    bool keepLiterally() const { return m_keepLiterally; }
    void setKeepLiterally(bool keep);
    QWidget* window() const { return m_window; }
    void setWindow(QWidget* window) { m_window = window; }

    // Whether ~/.config/espanso holds match files (its card shows).
    bool espansoAvailable() const { return m_espansoAvailable; }
    const std::filesystem::path& espansoFolder() const { return m_services.espansoFolder; }
    // The library's global prefix, its expansion keys as key markup.
    std::string globalPrefix() const;
    std::string terminatorsMarkup() const;
    int prefixedCount() const;

    void appear();
    void search();
    void chooseFile();
    // A copied Mac home or TextExpander folder, looked at as home.
    void chooseTextExpanderFolder();
    void preview(const std::filesystem::path& url);
    void previewInstalled();
    void previewEspanso();
    void runImport();
    void reset();

signals:
    void changed();

private:
    void detectIn(const std::filesystem::path& home);
    void record(const std::string& message);

    ImportServices m_services;
    Source m_source = Source::installed;
    Stage m_stage = Stage::choosing;
    std::optional<importers::TextExpanderLocalStore> m_localStore;
    std::vector<importers::TextExpanderLocalStore::Library> m_libraries;
    bool m_searching = false;
    bool m_searched = false;
    bool m_reading = false;
    bool m_detecting = false;
    std::optional<std::filesystem::path> m_fileURL;
    std::optional<importers::ImportPlan> m_plan;
    // What the plan was read from.
    std::optional<std::filesystem::path> m_previewed;
    std::optional<std::string> m_error;
    std::optional<importers::ImportOutcome> m_outcome;
    bool m_keepLiterally = true;
    bool m_espansoAvailable = false;
    QPointer<QWidget> m_window;
    // Work coming back from another thread checks this before it touches
    // the model.
    core::LifetimeGuard m_guard;
};

// Whether the folder holds Espanso match files (.yml or .yaml) anywhere in
// its first levels.
bool holdsEspansoMatches(const std::filesystem::path& folder);

} // namespace typlark::app
