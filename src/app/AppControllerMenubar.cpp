// SPDX-License-Identifier: GPL-3.0-or-later
// The permission state, the permission window and the tray mark with its
// menu, as the controller owns and drives them.
#include "AppController.h"
#include "app/Area.h"
#include "app/windows/ExternalLinks.h"

#include <QCoreApplication>
#include <QDebug>
#include <QUrl>

#include <QMessageBox>
#include <QPushButton>

#include "CompetitorWatcher.h"
#include "SecureInputMonitor.h"
#include "ThemeChoice.h"
#include "core/SnippetStore.h"
#include "menubar/StatusItemController.h"
#include "permissions/PermissionState.h"
#include "permissions/PermissionWindow.h"
#include "platform/PermissionProbe.h"
#include "platform/ScreenLocker.h"
#include "ui/AppearanceMonitor.h"
#include "windows/MainMenu.h"
#include "windows/MoveToApplications.h"
#include "windows/WindowRegistry.h"

namespace typlark::app {

namespace {

// A row for each thing wrong with the library on disk, so a problem met in
// the background is seen before quitting.
std::vector<StatusMenuInputs::LibraryWarning> libraryWarnings(const core::SnippetStore& store)
{
    // Warnings come in a fixed order: unreadable settings, then a failed save, then a change made
    // outside.
    std::vector<StatusMenuInputs::LibraryWarning> warnings;
    if (store.settingsUnreadable()) {
        const auto file = store.layout().settingsFile();
        // The reason keeps the message of the last load error for the settings file, followed by a
        // space; it stays empty when none matches, so the text goes straight from the path to the
        // fallback sentence.
        std::string reason;
        for (const auto& failure : store.loadErrors()) {
            if (failure.file == file) {
                reason = failure.error.message() + " ";
            }
        }
        warnings.push_back({"Settings could not be read",
                            file.string() + ": " + reason
                                + "Typlark runs on default settings and leaves the file as it is until you change a "
                                  "setting."});
    }
    if (store.hasUnsavedFailure()) {
        // This relies on lastSaveError being set whenever hasUnsavedFailure is true.
        warnings.push_back({"Changes not saved",
                            store.lastSaveError()->message()
                                + " Typlark tries again with your next change; until then your "
                                  "latest changes exist only while Typlark runs."});
    }
    if (!store.outsideChanges().empty()) {
        // Only the most recent outside change is shown, however many have been recorded.
        warnings.push_back({"A group file was changed outside Typlark", store.outsideChanges().back().message()});
    }
    return warnings;
}

// Maps a permission status to the word used in the permission reports.
std::string statusWord(PermissionState::Status status)
{
    switch (status) {
    case PermissionState::Status::granted:
        return "granted";
    case PermissionState::Status::notGranted:
        return "not-granted";
    case PermissionState::Status::asking:
        return "asking";
    }
    // Reached only for a value outside the three listed cases.
    return "not-granted";
}

// The base for the help and website entries in both menus.
const char* const websiteAddress = "https://typlark.fernquist.com";

} // namespace

void AppController::wirePermissions()
{
    // The probe comes from an optional factory; without it there is no permission state, and
    // permissionsSatisfied and the menu treat nothing as missing.
    if (!m_options.permissionProbe) {
        notAvailable("start: permission state (no permission probe)");
        return;
    }
    m_permissionProbe = m_options.permissionProbe();
    m_permissions = std::make_unique<PermissionState>(*m_permissionProbe, *m_scheduler);
    m_permissions->onEvent = [this](const std::string& sentence) { permissionEvent(sentence); };
    // Each status becomes a name and word pair, reported together with the name of the
    // accessibility kind.
    m_permissions->onStatus = [this](const PermissionState::Statuses& statuses) {
        std::vector<PermissionReport> reports;
        for (const auto& [kind, status] : statuses) {
            reports.push_back({PermissionState::name(kind), statusWord(status)});
        }
        permissionsReported(reports, PermissionState::name(PermissionState::Kind::accessibility));
    };
    // startExpansion wraps this handler and keeps it, so this wiring must run before
    // startExpansion or the wrapper would be lost.
    m_permissions->onGranted = [this](PermissionState::Kind) { refreshMenuBarState(); };
    // The first refresh runs at once, so the statuses exist before the menu first reads them.
    m_permissions->refresh(false);
}

bool AppController::permissionsSatisfied() const
{
    // Without a permission state nothing is known to be missing.
    return !m_permissions || m_permissions->allSatisfied();
}

void AppController::showPermissions()
{
    if (!m_permissions) {
        notAvailable("open: permission window (no permission state)");
        record(core::FlightKind::window, "permission window shown");
        return;
    }
    // The window is built once and reused on every later showing.
    if (!m_permissionWindow) {
        PermissionWindow::Dependencies deps;
        deps.fireKey = [this] {
            const auto& keys = m_store->settings().terminators;
            // With no terminator keys set, the text shows Tab as the key that fires a snippet.
            return keys.isEmpty() ? QStringLiteral("[[Tab]]") : QString::fromStdString(keys.keysMarkup());
        };
        deps.relaunch = [] { MoveToApplications::relaunchSelf(); };
        // The watcher is confirmed before it is asked whether a competitor is running.
        deps.competitor = [this]() -> std::optional<QString> {
            if (m_competitor) {
                m_competitor->confirm();
            }
            if (m_competitor && m_competitor->isRunning()) {
                return QString::fromStdString(m_competitor->runningName());
            }
            return std::nullopt;
        };
        deps.quitCompetitor = [this] {
            if (m_competitor) {
                m_competitor->quitCompetitor();
            }
        };
        deps.recheckCompetitor = [this] {
            if (m_competitor) {
                m_competitor->check();
            }
        };
        deps.inAppLinks = [this](const QUrl& url) { handleURL(url.toString()); };
        deps.makeMainMenu = [this](QWidget* window) { return makeMainMenu(window); };
        deps.openEditor = [this] { showEditor(std::nullopt); };
        m_permissionWindow = std::make_unique<PermissionWindow>(*m_permissions, std::move(deps));
    }
    // The window goes through the registry when there is one, and is otherwise shown directly.
    if (m_windows) {
        m_windows->present(m_permissionWindow.get());
    } else {
        m_permissionWindow->show();
    }
    // Rechecking restarts on every showing, not only the first.
    m_permissionWindow->startRechecking();
    // The flag is written only once, so later showings cause no settings write.
    if (!m_store->settings().hasShownPermissions) {
        m_store->editSettings([](core::Settings& settings) { settings.hasShownPermissions = true; });
    }
    registerWindow("permissions", m_permissionWindow.get());
    record(core::FlightKind::window, "permission window shown");
}

QMenuBar* AppController::makeMainMenu(QWidget* window)
{
    MainMenuActions a;
    a.expansionEnabled = [this] { return expansionEnabled(); };
    a.toggleExpansion = [this] { setExpansionEnabled(!expansionEnabled()); };
    a.about = [this] { showSettings(std::string("about"), false, std::nullopt); };
    // An update check starts only if an updates area exists, but the about page opens either way.
    a.checkForUpdates = [this] {
        if (auto* updates = areaAs<UpdatesArea>(AreaKind::updates)) {
            updates->checkForUpdates();
        }
        showSettings(std::string("about"), false, std::nullopt);
    };
    a.settings = [this] { showSettings(std::nullopt, false, std::nullopt); };
    a.newSnippet = [this] { newSnippet(); };
    a.openEditor = [this] { showEditor(std::nullopt); };
    a.importSnippets = [this] { showImport(); };
    a.exportSnippets = [this] { showExport(); };
    // The editor is opened first, then the editor area, if any, is asked for a new group.
    a.newGroup = [this] {
        showEditor(std::nullopt);
        if (auto* editor = areaAs<EditorArea>(AreaKind::editor)) {
            editor->newGroup();
        }
    };
    a.findReplace = [this] { showFindReplace(); };
    a.statistics = [this] { showStatistics(); };
    a.suggestions = [this] { showSuggestions(); };
    a.searchSnippets = [this] { showPalette(); };
    a.expansionLog = [this] { showLog(); };
    a.help = [] { ExternalLinks::open(QUrl(QString::fromLatin1(websiteAddress) + QStringLiteral("/docs"))); };
    a.website = [] { ExternalLinks::open(QUrl(QString::fromLatin1(websiteAddress))); };
    a.quit = [] { QCoreApplication::quit(); };
    return MainMenu::build(a, window);
}

void AppController::openMenu()
{
    // Without a tray item the request is reported unavailable.
    if (!m_statusItem) {
        notAvailable("open: status menu");
        return;
    }
    m_statusItem->openMenu();
}

void AppController::startStatusItem()
{
    StatusItemController::Dependencies deps;
    // Inputs are gathered fresh through statusMenuInputs each time the item asks for them.
    deps.inputs = [this] { return statusMenuInputs(); };
    deps.perform = [this](StatusMenuAction action) { performStatusMenu(action); };
    deps.snippetCount = [this] { return static_cast<int>(m_store->snippetCount()); };
    deps.showCount = [this] { return m_store->settings().appearance.showCountInMenuBar; };
    deps.theme = [this] { return themeChoice(m_store->settings().appearance.theme); };
    deps.recordDiagnostics = [this](const std::function<void(core::DiagnosticState&)>& change) {
        m_recorder->update(change);
    };
    deps.log = [](const std::string& sentence) { qInfo("status item: %s", sentence.c_str()); };
    deps.record = [this](const std::string& message) { record(core::FlightKind::menu, message); };
    deps.noTray = [this] {
        // The promise of the log line: with no mark to click, the window
        // the start-up would show comes up (the welcome shows already until
        // it was seen), and starting Typlark again brings the editor.
        record(core::FlightKind::window, "no tray on this desktop: opening a window");
        // The editor opens only after the welcome has been seen; before that, only the flight
        // entry is recorded.
        if (m_store->settings().hasSeenWelcome) {
            showEditor(std::nullopt);
        }
    };
    // The tray item runs its timed work on the controller's scheduler.
    m_statusItem = std::make_unique<StatusItemController>(std::move(deps), *m_scheduler);
    // The desktop turning light or dark recolours the menu, open or not.
    connect(m_appearance.get(), &ui::AppearanceMonitor::appearanceChanged, this, [this] {
        if (m_statusItem) {
            m_statusItem->applyTheme();
        }
    });
}

StatusMenuInputs AppController::statusMenuInputs() const
{
    StatusMenuInputs in;
    // Fields the sections below leave unset keep their defaults, which the menu reads as nothing
    // to show.
    in.state = menuBarState();
    in.expansionEnabled = expansionEnabled();
    in.version = version();
    const auto& settings = m_store->settings();
    in.onlyThese = settings.appMode == core::AppMode::onlyThese;
    in.excludedCount = static_cast<int>(settings.excludedApps.size());
    in.includedNames = settings.includedApps;
    if (auto* palette = areaAs<PaletteArea>(AreaKind::palette)) {
        in.searchShortcut = palette->searchShortcut();
        in.shortcutConflicts = palette->conflictCount();
        in.shortcutConflictSentence = palette->conflictSentence();
    }
    if (m_permissions) {
        in.missingPermissions = PermissionState::list(m_permissions->missing());
        const auto missing = m_permissions->missing();
        // This is true only when accessibility comes first in the missing list, for example a list
        // of accessibility then postEvent.
        in.accessibilityMissingFirst = !missing.empty() && missing.front() == PermissionState::Kind::accessibility;
        in.anyPermissionMissing = !m_permissions->missing().empty();
    }
    // Secure-input fields are filled only when the monitor exists and is enabled.
    if (m_secureInput && m_secureInput->enabled()) {
        in.holderGone = m_secureInput->holderGone();
        in.looksStuck = m_secureInput->looksStuck();
        in.heldForWords = m_secureInput->heldForWords();
        in.holderIsFrontmost = m_secureInput->holderIsFrontmost();
        in.holderPidKnown = m_secureInput->holderPID().has_value();
    }
    if (m_competitor && m_competitor->isRunning()) {
        in.competitor = m_competitor->runningName();
    }
    if (const auto* sync = areaAs<SyncArea>(AreaKind::sync)) {
        // The sync row carries the off mode, the failure message and the number of items set
        // aside.
        in.sync = StatusMenuInputs::Sync{sync->modeOff(), sync->failedMessage(),
                                         static_cast<int>(sync->setAsideCount())};
    }
    in.libraryWarnings = libraryWarnings(*m_store);
    if (auto* updates = areaAs<UpdatesArea>(AreaKind::updates)) {
        // An update row appears only when the updates area returns a pair for it.
        if (const auto row = updates->menuRow()) {
            in.update = StatusMenuInputs::Update{row->first, row->second};
        }
    }
    return in;
}

void AppController::performStatusMenu(StatusMenuAction action)
{
    switch (action) {
    case StatusMenuAction::none:
        break;
    case StatusMenuAction::showAbout:
        showSettings(std::string("about"), false, std::nullopt);
        break;
    case StatusMenuAction::showUpdates:
        // "Click to learn more": the update window, with the notes and the
        // choice to install.
        installUpdate();
        break;
    case StatusMenuAction::showSettings:
        showSettings(std::nullopt, false, std::nullopt);
        break;
    case StatusMenuAction::toggleExpansion:
        setExpansionEnabled(!expansionEnabled());
        break;
    case StatusMenuAction::searchSnippets:
        showPalette();
        break;
    case StatusMenuAction::newSnippet:
        newSnippet();
        break;
    case StatusMenuAction::openEditor:
        showEditor(std::nullopt);
        break;
    case StatusMenuAction::showLog:
    // A problem row opens the same log as the log entry.
    case StatusMenuAction::showProblem:
        showLog();
        break;
    case StatusMenuAction::showStatistics:
        showStatistics();
        break;
    case StatusMenuAction::showWelcome:
        showWelcome(std::nullopt);
        break;
    case StatusMenuAction::openWebsite:
        ExternalLinks::open(QUrl(QString::fromLatin1(websiteAddress)));
        break;
    case StatusMenuAction::quit:
        QCoreApplication::quit();
        break;
    case StatusMenuAction::showShortcutSettings:
        showSettings(std::string("general"), false, std::string("shortcuts"));
        break;
    case StatusMenuAction::showConflicts:
        showConflicts();
        break;
    case StatusMenuAction::showSyncSettings:
        showSettings(std::string("sync"), false, std::nullopt);
        break;
    case StatusMenuAction::showPermissions:
        showPermissions();
        break;
    case StatusMenuAction::grantFirstMissing:
        // Grants the first missing permission, in the order the state lists them; nothing happens
        // when none is missing.
        if (m_permissions && !m_permissions->missing().empty()) {
            m_permissions->grant(m_permissions->missing().front());
        }
        break;
    case StatusMenuAction::lockScreen:
        m_options.desktop.screenLocker()->lock();
        break;
    case StatusMenuAction::quitCompetitor:
        if (m_competitor) {
            m_competitor->quitCompetitor();
        }
        break;
    case StatusMenuAction::stopCompetitorAtLogin:
        CompetitorWatcher::openLoginItems();
        break;
    case StatusMenuAction::relaunchHolder:
        // The dialog is offered only when the holder's process ID is known.
        if (m_secureInput && m_secureInput->holderPID()) {
            // Quitting another application may lose its unsaved work: ask.
            const QString name = QString::fromStdString(m_secureInput->holderName().value_or("the application"));
            QMessageBox box(QMessageBox::Question, QStringLiteral("Relaunch %1?").arg(name),
                            QStringLiteral("%1 has a password field in use, so Typlark cannot expand. Typlark will "
                                           "ask %1 to quit and then open it again; unsaved work in it may be lost.")
                                .arg(name));
            // Relaunch is the default button; Cancel or closing the dialog leaves the holder
            // alone.
            QPushButton* relaunch = box.addButton(QStringLiteral("Relaunch"), QMessageBox::AcceptRole);
            box.addButton(QMessageBox::Cancel);
            box.setDefaultButton(relaunch);
            box.exec();
            if (box.clickedButton() == static_cast<QAbstractButton*>(relaunch)) {
                const auto result = m_secureInput->relaunchHolder();
                // Only the notAnOrdinaryApp result is recorded; other results leave no flight
                // entry.
                if (result == SecureInputMonitor::RelaunchResult::notAnOrdinaryApp) {
                    record(core::FlightKind::menu,
                           name.toStdString() + " was not relaunched: it is part of the session");
                }
            }
        }
        break;
    case StatusMenuAction::switchToHolder:
        // X11 offers no way to raise another application's window by its
        // process without a window manager's help; nothing happens.
        break;
    }
}

} // namespace typlark::app
