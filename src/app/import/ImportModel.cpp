// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/import/ImportModel.h"

#include <system_error>

#include "core/BackupManager.h"
#include "core/FlightRecorder.h"
#include "core/Scheduler.h"
#include "core/SnippetStore.h"
#include "importers/ImportApplier.h"

namespace typlark::app {

namespace {

// Six seconds, handed to the library search in search() as the limit it may spend looking.
constexpr std::chrono::duration<double> searchTimeout{6.0};

// Takes the filename, or for a path ending in a separator the parent folder's name instead:
// "/home/u/espanso/" gives an empty filename, so the result is "espanso". It names the source in
// log lines and in the unreadable error.
std::string lastComponent(const std::filesystem::path& path)
{
    auto name = path.filename();
    if (name.empty()) {
        name = path.parent_path().filename();
    }
    return name.string();
}

// Readers refuse bad input with an error of their own. Whatever one throws
// anyway (a library's exception, memory running out) is a refusal too, never
// the end of the application; what was thrown goes to the log.
importers::PlanResult planCatching(const std::function<importers::PlanResult(const std::filesystem::path&)>& plan,
                                   const std::filesystem::path& url, std::string& thrown)
{
    try {
        return plan(url);
    } catch (const std::exception& error) {
        thrown = error.what();
    } catch (...) {
        thrown = "an unknown exception";
    }
    // Reached only after a catch, so the caller always gets an unreadable error naming the file or
    // folder, with the thrown text left in thrown.
    return importers::ImportError::unreadable(lastComponent(url));
}

} // namespace

bool holdsEspansoMatches(const std::filesystem::path& folder)
{
    // The error_code overloads turn a missing or unreadable folder into a false result or an ended
    // loop instead of an exception.
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        return false;
    }
    auto it = std::filesystem::recursive_directory_iterator(folder, ec);
    for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Depth counts from 0 for the folder's direct children. A directory met at depth 4 or more
        // is not entered, so files are looked at down to depth 4: folder/a/b/c/d/x.yml is depth 4
        // and counts, but nothing inside folder/a/b/c/d/e/ is seen.
        if (it.depth() >= 4) {
            it.disable_recursion_pending();
        }
        const auto ext = it->path().extension();
        // A YAML file directly inside a folder named "config" does not count; one anywhere else
        // within the depth does.
        if ((ext == ".yml" || ext == ".yaml") && it->is_regular_file(ec)
            && it->path().parent_path().filename() != "config") {
            return true;
        }
    }
    return false;
}

std::string_view ImportModel::toRaw(Source source)
{
    switch (source) {
    case Source::espanso:
        return "espanso";
    case Source::installed:
        return "installed";
    case Source::found:
        return "found";
    case Source::file:
        return "file";
    }
    // Only reached for a value outside the four cases. It falls back to the same source the model
    // starts with when Espanso is absent.
    return "installed";
}

// The inverse of toRaw, found by trying each source in turn: "found" gives Source::found, and an
// unknown string gives nullopt.
std::optional<ImportModel::Source> ImportModel::sourceFromRaw(std::string_view raw)
{
    for (const Source source : {Source::espanso, Source::installed, Source::found, Source::file}) {
        if (toRaw(source) == raw) {
            return source;
        }
    }
    return std::nullopt;
}

ImportModel::ImportModel(ImportServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    // Espanso becomes the preselected source only when its folder is configured and holds match
    // files; otherwise m_source keeps its default of installed.
    m_espansoAvailable = !m_services.espansoFolder.empty() && holdsEspansoMatches(m_services.espansoFolder);
    if (m_espansoAvailable) {
        m_source = Source::espanso;
    }
}

ImportModel::~ImportModel() = default;

void ImportModel::setSource(Source source)
{
    // Emitting only on a real change keeps the sheet from rebuilding itself for a repeated click.
    if (m_source != source) {
        m_source = source;
        emit changed();
    }
}

void ImportModel::setKeepLiterally(bool keep)
{
    if (m_keepLiterally != keep) {
        m_keepLiterally = keep;
        emit changed();
    }
}

std::string ImportModel::globalPrefix() const
{
    // Read from the store each call, so it follows settings changed while the sheet is open; the
    // store pointer must be set.
    return m_services.store->settings().globalPrefix;
}

std::string ImportModel::terminatorsMarkup() const
{
    return m_services.store->settings().terminators.keysMarkup();
}

int ImportModel::prefixedCount() const
{
    const std::string prefix = globalPrefix();
    // An empty prefix would match every abbreviation, since starts_with("") is true, so it counts
    // as none.
    if (!m_plan || prefix.empty()) {
        return 0;
    }
    int count = 0;
    for (const auto& group : m_plan->groups) {
        for (const auto& snippet : group.snippets) {
            // With prefix ";" and abbreviations ";sig", "addr" and ";tel", the count is 2.
            count += snippet.abbreviation.starts_with(prefix) ? 1 : 0;
        }
    }
    return count;
}

void ImportModel::record(const std::string& message)
{
    m_services.recorder->record(core::FlightKind::store, message);
}

void ImportModel::appear()
{
    // Detection runs once per model: not again while it runs, and not after it has produced a
    // store, so showing the sheet again reuses the result.
    if (m_localStore || m_detecting) {
        return;
    }
    detectIn(m_services.home);
}

void ImportModel::detectIn(const std::filesystem::path& home)
{
    // Detection copies and counts a browser database: not on the GUI thread.
    m_detecting = true;
    emit changed();
    const auto alive = m_guard.token();
    auto* scheduler = m_services.scheduler;
    // The detect function and home are copied into the task, so the background thread reads
    // nothing of the model; this is only carried through to the posted result.
    m_services.runInBackground([this, alive, scheduler, home, detect = m_services.detect] {
        auto found = detect(home);
        scheduler->post([this, alive, found = std::move(found)]() mutable {
            // The model may have gone with its sheet while the detection ran; the token says so,
            // and the result is then dropped.
            if (!alive.alive()) {
                return;
            }
            m_detecting = false;
            m_localStore = std::move(found);
            emit changed();
        });
    });
}

void ImportModel::search()
{
    if (m_searching) {
        return;
    }
    m_searching = true;
    emit changed();
    const auto alive = m_guard.token();
    auto* scheduler = m_services.scheduler;
    auto* recorder = m_services.recorder;
    m_services.runInBackground([this, alive, scheduler, recorder, find = m_services.findLibraries] {
        auto found = find(searchTimeout);
        // recorder is captured as a pointer of its own, so the log line below needs nothing of the
        // model.
        scheduler->post([this, alive, recorder, found = std::move(found)]() mutable {
            // The event is recorded even when nobody shows the result.
            recorder->record(core::FlightKind::store,
                             "search found " + std::to_string(found.size()) + " TextExpander files");
            if (!alive.alive()) {
                return;
            }
            const bool any = !found.empty();
            m_libraries = std::move(found);
            m_searching = false;
            // Set even when nothing was found, so the sheet can tell "not searched yet" from
            // "searched, found none".
            m_searched = true;
            if (any) {
                // A search that finds libraries makes them the chosen source; an empty one leaves
                // the choice alone.
                m_source = Source::found;
            }
            emit changed();
        });
    });
}

void ImportModel::chooseFile()
{
    if (!m_services.chooseFile) {
        return;
    }
    const auto alive = m_guard.token();
    m_services.chooseFile(m_window, [this, alive](std::optional<std::filesystem::path> chosen) {
        // A cancelled dialog answers nullopt and changes nothing.
        if (!alive.alive() || !chosen) {
            return;
        }
        m_fileURL = *chosen;
        m_source = Source::file;
        emit changed();
        preview(*chosen);
    });
}

void ImportModel::chooseTextExpanderFolder()
{
    if (!m_services.chooseFolder) {
        return;
    }
    const auto alive = m_guard.token();
    m_services.chooseFolder(m_window, [this, alive](std::optional<std::filesystem::path> chosen) {
        if (!alive.alive() || !chosen) {
            return;
        }
        // Clearing the old store lets the card show "Looking…" while the chosen folder is examined
        // as if it were a home.
        m_localStore.reset();
        m_source = Source::installed;
        detectIn(*chosen);
    });
}

void ImportModel::preview(const std::filesystem::path& url)
{
    if (m_reading) {
        // One reading at a time; the second request is dropped.
        return;
    }
    // A new reading clears the last error, so the sheet shows no stale failure while reading.
    m_error.reset();
    m_reading = true;
    emit changed();
    const auto alive = m_guard.token();
    auto* scheduler = m_services.scheduler;
    // The reader registry is copied into the task; exceptions from it are caught there by
    // planCatching, so the background thread never unwinds through runInBackground.
    m_services.runInBackground([this, alive, scheduler, url, plan = m_services.plan] {
        std::string thrown;
        auto result = planCatching(plan, url, thrown);
        scheduler->post([this, alive, url, result = std::move(result), thrown = std::move(thrown)]() mutable {
            if (!alive.alive()) {
                return;
            }
            m_reading = false;
            const std::string name = lastComponent(url);
            // On success the plan and the path it came from are kept and the sheet moves to the
            // preview. On failure the old plan is dropped and the stage is left as it was, so the
            // user stays where they chose.
            if (result) {
                m_plan = std::move(result).value();
                m_previewed = url;
                m_stage = Stage::previewing;
                record("import preview: " + std::to_string(m_plan->snippetCount()) + " snippets in "
                       + std::to_string(m_plan->groups.size()) + " groups from " + name);
            } else {
                m_plan.reset();
                m_error = result.error().message();
                record("import preview failed for " + name + ": " + *m_error
                       + (thrown.empty() ? std::string() : " (the reader threw: " + thrown + ")"));
            }
            emit changed();
        });
    });
}

void ImportModel::previewInstalled()
{
    if (m_localStore && m_localStore->readableLibrary) {
        // Does nothing until detection has found a library it can read.
        preview(*m_localStore->readableLibrary);
    }
}

void ImportModel::previewEspanso()
{
    if (m_espansoAvailable) {
        m_source = Source::espanso;
        preview(m_services.espansoFolder);
    }
}

void ImportModel::runImport()
{
    if (!m_plan) {
        return;
    }
    // The user's choice is taken before anything below can change it.
    const bool literal = m_keepLiterally;
    m_stage = Stage::importing;
    emit changed();

    // The plan goes to the import whole, not as a copy, so a large table is
    // held once; the sheet keeps what it says about it. Should the import
    // fail, the file is read again for the preview.
    importers::ImportPlan plan = std::move(*m_plan);
    // The shell left behind keeps format, source, notices and keepsOwnRules but no groups, so
    // snippetCount is 0 until the file is read again.
    m_plan = importers::ImportPlan{};
    m_plan->format = plan.format;
    m_plan->source = plan.source;
    m_plan->notices = plan.notices;
    m_plan->keepsOwnRules = plan.keepsOwnRules;
    // The user's firing choice travels inside the plan to the applier.
    plan.keepsTriggersLiterally = literal;
    // Copied first because plan is moved into apply on the next line.
    const std::string format = plan.format;
    auto result = importers::ImportApplier::apply(std::move(plan), *m_services.store, m_services.backups,
                                                  m_services.appVersion);
    if (result) {
        m_outcome = std::move(result).value();
        m_stage = Stage::done;
        m_error.reset();
        // Only after a successful write, so the matcher is rebuilt from the new library.
        if (m_services.rebuildMatcher) {
            m_services.rebuildMatcher();
        }
        m_services.recorder->record(core::FlightKind::store, "imported " + format + ": " + m_outcome->summary(),
                                    {{"added", m_outcome->added},
                                     {"skipped", m_outcome->skippedIdentical},
                                     {"duplicates", m_outcome->duplicateAbbreviations},
                                     {"flagged", m_outcome->flagged},
                                     {"literalTriggers", literal},
                                     {"backup", m_outcome->backupName.value_or("")}});
    } else {
        m_error = result.error().message();
        m_stage = Stage::previewing;
        // The backup taken before the failed write is named, so the user
        // can find it.
        std::string description = *m_error;
        if (m_services.backups && result.error().storeError()) {
            const auto backups = m_services.backups->backups();
            if (!backups.empty()) {
                // Only a store error brings this name, and it is the first entry the backup
                // manager lists.
                description += " (backup taken first: " + backups.front().name() + ")";
            }
        }
        m_services.recorder->error("import", description);
        if (m_previewed) {
            // preview() clears m_error when it starts, so the failure message is kept here and put
            // back, and the user sees it during the new reading.
            const std::string shown = *m_error;
            preview(*m_previewed);
            m_error = shown;
        }
    }
    emit changed();
}

void ImportModel::reset()
{
    // Back to the source choice. The chosen source, the detected store, the search results and the
    // firing choice stay as they were.
    m_stage = Stage::choosing;
    m_plan.reset();
    m_previewed.reset();
    m_outcome.reset();
    m_error.reset();
    m_fileURL.reset();
    emit changed();
}

} // namespace typlark::app
