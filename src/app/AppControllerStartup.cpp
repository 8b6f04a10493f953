// SPDX-License-Identifier: GPL-3.0-or-later
// The launch sequence and the steps that live in the controller itself.
#include "AppController.h"

#include "menubar/StatusItemController.h"
#include "shortcuts/ShortcutField.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QWidget>

#include <chrono>

#include <pwd.h>
#include <unistd.h>

#include "ThemeChoice.h"
#include "app/Area.h"
#include "core/SnippetStore.h"
#include "platform/ColorSchemeSource.h"
#include "platform/LoginItem.h"
#include "ui/AppearanceMonitor.h"
#include "windows/WindowRegistry.h"

namespace typlark::app {

namespace {

// The accessibility bus is asked again every step for up to this many steps
// (1.5 s) before the permission window is shown at start.
constexpr std::chrono::milliseconds permissionSettleStep{100};
constexpr int permissionSettleChecks = 15;

std::string trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// The GECOS field's first part: "Ada Lovelace,,," gives "Ada Lovelace".
std::string fullNameFromPasswd()
{
    const passwd* entry = getpwuid(getuid());
    if (!entry || !entry->pw_gecos) {
        return {};
    }
    std::string gecos(entry->pw_gecos);
    return gecos.substr(0, gecos.find(','));
}

// Installed copies and build folders may start at login; a copy run from
// Downloads, a mounted image or a temporary folder may not.
bool runsFromProperPlace()
{
    const QString path = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    if (path.isEmpty()) {
        return false;
    }
    const QString home = QDir::homePath();
    const QStringList installed{QStringLiteral("/usr/"), QStringLiteral("/opt/"),
                                home + QStringLiteral("/Applications/"), home + QStringLiteral("/.local/")};
    for (const QString& prefix : installed) {
        if (path.startsWith(prefix)) {
            return true;
        }
    }
    // A development build: the executable sits in a CMake build folder.
    QDir dir = QFileInfo(path).dir();
    for (int i = 0; i < 4 && !dir.isRoot(); ++i) {
        if (dir.exists(QStringLiteral("CMakeCache.txt"))) {
            return !path.startsWith(QStringLiteral("/tmp/"));
        }
        dir.cdUp();
    }
    return false;
}

} // namespace

void AppController::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    const auto began = m_clock->uptime();

    step("launch record");
    m_recorder->launch(version(), build());

    step("store root");
    m_recorder->update(
        [root = m_store->layout().root().string()](core::DiagnosticState& state) { state.storeRoot = root; });

    step("window registry");
    m_windows = std::make_unique<WindowRegistry>(*m_defaults, [this] { return m_store->settings().showInDock; });
    m_windows->setAccessory(!WindowRegistry::readShowInDock(*m_defaults));
    createAreas();

    // Links from text inside the application reach handleURL through the
    // linked-text widgets, which are given the controller.
    step("in-app links");

    step("shortcut field click-away");
    ShortcutFieldClickAway::install();

    step("sample owner name");
    const std::string name = trimmed(m_options.userFullName ? m_options.userFullName() : fullNameFromPasswd());
    if (!name.empty()) {
        m_sampleLibrary.ownerName = name;
    }

    step("load library");
    loadStore();

    step("taskbar policy");
    m_windows->applyPolicy();

    step("daily backup");
    takeDailyBackup();

    step("permissions");
    wirePermissions();
    step("secure input");
    wireSecureInput();
    step("competitor watcher");
    wireTextExpander();

    step("suggestions");
    startArea(AreaKind::suggestions, "suggestions", "start: suggestion engine");

    step("expansion");
    startExpansion();

    step("suggestions apply");
    startArea(AreaKind::suggestions, "suggestions apply", "start: suggestion capture");

    step("sync");
    startArea(AreaKind::sync, "sync", "start: sync controller");

    step("search palette");
    startArea(AreaKind::palette, "search palette", "start: search palette");

    step("shortcut conflicts");
    startArea(AreaKind::palette, "shortcut conflicts", "start: shortcut conflict monitor");

    step("status item");
    startStatusItem();

    step("updates");
    startArea(AreaKind::updates, "updates", "start: update controller");

    step("appearance");
    // Only the kit's choice: refreshing the menu-bar state next redraws the
    // mark, rebuilds the menu and records its frame.
    m_appearance->setChoice(themeChoice(m_store->settings().appearance.theme));
    // The desktop's light or dark preference, now and as it changes; the
    // first window below is built in it, so its answer is waited for (a
    // running portal answers at once).
    m_colorScheme = m_options.desktop.colorScheme();
    m_appearance->watch(*m_colorScheme, std::chrono::milliseconds(1000));

    step("menu-bar state");
    refreshMenuBarState();

    // Forwarded requests from a second copy arrive over D-Bus from here on
    // (the entry point exports the controller once start() has returned).
    step("open requests");

    step("first window");
    if (m_store->settingsUnreadable()) {
        // Whether the welcome was seen is in the file that could not be
        // read; the menu's warning row says what happened instead.
    } else if (!m_store->settings().hasSeenWelcome) {
        const std::int64_t pane = m_store->settings().welcomeStep;
        showWelcome(pane >= 0 && pane <= 4 ? std::optional<int>(static_cast<int>(pane)) : std::optional<int>(0));
    } else if (!permissionsSatisfied()) {
        showPermissionsOnceSettled(permissionSettleChecks);
    }

    step("settings resume");
    startArea(AreaKind::settings, "settings resume", "start: settings resume after an update");

    step("environment request");
    handleOpenRequest(env("TYPLARK_OPEN"), OpenSource::Environment);

    step("launch at login");
    defaultLaunchAtLogin();

    std::string steps;
    for (const auto& name : m_startSteps) {
        steps += (steps.empty() ? "" : ", ") + name;
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock->uptime() - began).count();
    record(core::FlightKind::launch,
           "started: " + std::to_string(m_startSteps.size()) + " steps in " + std::to_string(took) + " ms",
           {{"steps", steps}});
}

void AppController::loadStore()
{
    const auto finish = [this] {
        updateStoreState();
        // After the matcher is rebuilt, sync hears of the saved groups.
        m_storeSaved = m_store->saved.subscribe([this](const core::SnippetStore::GroupIDs& ids) {
            updateStoreState();
            rebuildExpansionMatcher();
            if (auto* sync = areaAs<SyncArea>(AreaKind::sync)) {
                sync->saved(ids);
            }
        });
        m_storeRemoved = m_store->removed.subscribe([this](const core::SnippetStore::GroupIDs& ids) {
            if (auto* sync = areaAs<SyncArea>(AreaKind::sync)) {
                sync->removed(ids);
            }
        });
        // Saves also run in the background: each new failure and each file
        // set aside goes to the log once, as it happens.
        m_store->changed.connect([this, loggedError = std::optional<std::string>(),
                                  loggedAside = std::size_t{0}](core::StoreChange change) mutable {
            if (change != core::StoreChange::state) {
                return;
            }
            const auto& error = m_store->lastSaveError();
            std::optional<std::string> message = error ? std::optional<std::string>(error->message()) : std::nullopt;
            if (message && message != loggedError) {
                // A store record, not an error: the quit path and the menu's
                // warning row report the failure to the user themselves.
                record(core::FlightKind::store, "could not save the library: " + *message);
            }
            loggedError = message;
            const auto& aside = m_store->outsideChanges();
            for (std::size_t i = std::min(loggedAside, aside.size()); i < aside.size(); ++i) {
                record(core::FlightKind::store, aside[i].message(), {{"file", aside[i].setAside.string()}});
            }
            loggedAside = aside.size();
        });
    };

    if (auto loaded = m_store->load(); !loaded) {
        m_recorder->error("store load", loaded.error());
        finish();
        return;
    }
    for (const core::LoadError& failure : m_store->loadErrors()) {
        record(core::FlightKind::error,
               "could not read " + failure.file.filename().string() + ": " + failure.error.message(),
               {{"file", failure.file.string()}});
    }
    const std::vector<core::SnippetGroup> samples = m_sampleLibrary.groups(m_clock->now());
    if (m_store->groups().empty() && m_store->loadErrors().empty()) {
        if (auto seeded = m_store->seedIfEmpty(samples); !seeded) {
            m_recorder->error("store load", seeded.error());
            finish();
            return;
        }
        record(core::FlightKind::store, "seeded the sample library",
               {{"groups", static_cast<std::int64_t>(m_store->groups().size())}});
    }
    if (!m_store->settings().libraryPrefixMigrated) {
        const int moved = m_store->migrateToGlobalPrefix();
        record(core::FlightKind::store,
               "moved " + std::to_string(moved) + " abbreviations onto the global prefix \""
                   + m_store->settings().globalPrefix + "\"",
               {{"moved", moved}});
    }
    const int replaced = m_store->refreshRetiredSamples(samples, core::SampleLibrary::retiredContentHashes());
    if (replaced > 0) {
        if (auto flushed = m_store->flush(); !flushed) {
            m_recorder->error("store load", flushed.error());
            finish();
            return;
        }
        record(core::FlightKind::store, "replaced " + std::to_string(replaced) + " retired sample snippets",
               {{"replaced", replaced}});
    }
    record(core::FlightKind::store,
           "loaded " + std::to_string(m_store->groups().size()) + " groups, " + std::to_string(m_store->snippetCount())
               + " snippets",
           {{"firstLaunch", m_store->isFirstLaunch()}});
    finish();
}

void AppController::takeDailyBackup()
{
    auto snapshot = m_backups->snapshotIfNeeded(version());
    if (!snapshot) {
        m_recorder->error("backup", snapshot.error());
        return;
    }
    if (const auto& backup = snapshot.value()) {
        record(core::FlightKind::backup, "daily snapshot " + backup->name(),
               {{"directory", backup->directory.string()}});
    }
    if (const auto swept = m_backups->sweep(); !swept.empty()) {
        record(core::FlightKind::backup,
               "swept " + std::to_string(swept.size()) + " backups older than "
                   + std::to_string(m_backups->retentionDays) + " days");
    }
    m_store->versions().sweep(m_clock->now());
    const std::int64_t days = m_store->settings().logRetentionDays;
    if (const std::int64_t removed = m_recorder->sweep(days, m_clock->now()); removed > 0) {
        record(core::FlightKind::backup,
               "swept " + std::to_string(removed) + " log entries older than " + std::to_string(days) + " days");
    }
    const auto all = m_backups->backups();
    std::optional<std::string> newest;
    if (!all.empty()) {
        newest = all.front().name();
    }
    m_recorder->update([newest](core::DiagnosticState& state) { state.lastBackup = newest; });
}

void AppController::applyAppearance()
{
    m_appearance->setChoice(themeChoice(m_store->settings().appearance.theme));
    if (m_statusItem) {
        m_statusItem->applyCount();
        m_statusItem->applyTheme();
        m_statusItem->recordFrame();
    }
}

void AppController::defaultLaunchAtLogin()
{
    if (m_store->settings().launchAtLoginDefaulted || core::StoreLayout::isRedirected(m_options.environment)) {
        return;
    }
    // Whether the default was already applied (and perhaps turned off by
    // the user since) is in the settings file that could not be read.
    if (m_store->settingsUnreadable()) {
        return;
    }
    const bool proper = m_options.runsFromProperPlace ? m_options.runsFromProperPlace() : runsFromProperPlace();
    if (!proper) {
        return;
    }
    m_store->editSettingsAutomatically([](core::Settings& settings) { settings.launchAtLoginDefaulted = true; });
    if (m_loginItem->isEnabled()) {
        return;
    }
    if (auto enabled = m_loginItem->enable(); enabled) {
        record(core::FlightKind::launch, "launch at login turned on by default");
    } else {
        m_recorder->error("launch at login default", enabled.error());
    }
}

void AppController::showPermissionsOnceSettled(int checksLeft)
{
    if (!m_permissions || checksLeft <= 0) {
        showPermissions();
        return;
    }
    m_permissionSettle = m_scheduler->schedule(permissionSettleStep, [this, checksLeft] {
        m_permissions->refresh(false);
        if (permissionsSatisfied()) {
            record(core::FlightKind::permission, "permissions granted once settled: no permission window");
            return;
        }
        showPermissionsOnceSettled(checksLeft - 1);
    });
}

void AppController::present(QWidget* window)
{
    if (m_windows) {
        m_windows->present(window);
    } else {
        window->show();
    }
}

void AppController::registerWindow(const std::string& name, const QWidget* window)
{
    if (!window) {
        return;
    }
    const auto number = static_cast<std::int64_t>(window->winId());
    m_recorder->update([&name, number](core::DiagnosticState& state) { state.windows[name] = number; });
}

} // namespace typlark::app
