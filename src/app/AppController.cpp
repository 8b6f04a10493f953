// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppController.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "CompetitorWatcher.h"
#include "SecureInputMonitor.h"
#include "app/DesktopExpansion.h"
#include "app/common/DesktopApps.h"
#include "app/windows/ExternalLinks.h"
#include "bench/BenchProgressWindow.h"
#include "bench/LatencyBenchRun.h"
#include "core/AtomicFile.h"
#include "core/SnippetStore.h"
#include "expansion/AIClient.h"
#include "expansion/FillInFormPresenter.h"
#include "expansion/ProviderKeys.h"
#include "expansion/ScriptRunner.h"
#include "menubar/StatusItemController.h"
#include "permissions/PermissionState.h"
#include "permissions/PermissionWindow.h"
#include "platform/ColorSchemeSource.h"
#include "platform/FileManager.h"
#include "platform/Keychain.h"
#include "platform/LoginItem.h"
#include "platform/PermissionProbe.h"
#include "platform/TextEditorLauncher.h"
#include "platform/UrlOpener.h"
#include "platform/linux/DesktopAppCatalogue.h"
#include "platform/linux/QtScheduler.h"
#include "ui/AppearanceMonitor.h"
#include "windows/WindowRegistry.h"

#ifndef TYPLARK_APP_ID
#define TYPLARK_APP_ID "com.fernquist.typlark"
#endif
#ifndef TYPLARK_VERSION
#define TYPLARK_VERSION "0"
#endif
#ifndef TYPLARK_BUILD_NUMBER
#define TYPLARK_BUILD_NUMBER "0"
#endif

namespace typlark::app {

const std::string& AppController::appID()
{
    // Computed once per process. An empty macro falls back to the default id.
    static const std::string id = std::string(TYPLARK_APP_ID).empty() ? "com.fernquist.typlark" : TYPLARK_APP_ID;
    return id;
}

const std::string& AppController::version()
{
    static const std::string value = std::string(TYPLARK_VERSION).empty() ? "0" : TYPLARK_VERSION;
    return value;
}

// Computed once on first call. The build is read from the executable's symlinked path: a line
// "build=1234" in the bundle file yields "1234". A bare "build=" line is skipped. When
// read_symlink fails, its error stops the loop and the macro value is used instead.
const std::string& AppController::build()
{
    // An installed application folder names its build in typlark.bundle
    // beside the executable; an update replaces both together.
    static const std::string value = [] {
        std::error_code error;
        const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
        const auto bytes = core::AtomicFile::readRegular(exe.parent_path() / "typlark.bundle", 64 * 1024);
        // A missing or unreadable bundle file gives an empty stream, so no lines are scanned.
        std::istringstream bundle(bytes ? *bytes : std::string());
        for (std::string line; !error && std::getline(bundle, line);) {
            if (line.rfind("build=", 0) == 0 && line.size() > 6) {
                return line.substr(6);
            }
        }
        return std::string(TYPLARK_BUILD_NUMBER).empty() ? std::string("0") : std::string(TYPLARK_BUILD_NUMBER);
    }();
    return value;
}

const std::array<std::string, 2>& AppController::runningCopyIDs()
{
    static const std::array<std::string, 2> ids{"com.fernquist.typlark", "com.fernquist.typlark.dev"};
    return ids;
}

namespace {

// Every file a default-format QSettings of this application reads: the
// user's and the system's, the application's and the organisation's.
QStringList standardDefaultsFiles()
{
    // Falls back to a placeholder organisation name when none is set.
    const QString organisation = QCoreApplication::organizationName().isEmpty() ? QStringLiteral("Unknown Organization")
                                                                                : QCoreApplication::organizationName();
    QStringList files;
    // Each generic config folder contributes two paths, the application's file and then the
    // organisation's.
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
        files << folder + u'/' + organisation + u'/' + QCoreApplication::applicationName() + QStringLiteral(".conf")
              << folder + u'/' + organisation + QStringLiteral(".conf");
    }
    return files;
}

// QFileInfo::isFile() is true for regular files only (links followed).
bool isRegularOrAbsent(const QString& file)
{
    const QFileInfo info(file);
    // A missing file passes, so a first run with no preferences file yet is not refused.
    return !info.exists() || info.isFile();
}

// In the session's runtime folder: private to the user, gone at logout.
QString defaultsStandIn()
{
    // Falls back to the temporary folder when the session has no runtime location.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::tempPath();
    }
    return folder + QStringLiteral("/typlark-preferences.conf");
}

} // namespace

AppController::AppController(core::StoreLayout layout)
    : AppController(std::move(layout), Options{})
{
}

AppController::AppController(core::StoreLayout layout, Options options)
    : m_options(std::move(options))
{
    // An empty environment function is replaced by the process environment, so env() can always
    // call it.
    if (!m_options.environment) {
        m_options.environment = core::StoreLayout::processEnvironment();
    }
    // The Linux parts are filled in before urlOpener() is called on them.
    fillLinuxDesktopParts(m_options.desktop);
    m_urlOpener = m_options.desktop.urlOpener();
    m_externalLinks = std::make_unique<ExternalLinks::Installed>(*m_urlOpener);
    // m_scheduler points either at the borrowed scheduler or at the owned one. m_ownScheduler
    // keeps the owned one alive, and the clock below follows the same pattern.
    if (m_options.scheduler) {
        m_scheduler = m_options.scheduler;
    } else {
        m_ownScheduler = std::make_unique<platform::QtScheduler>();
        m_scheduler = m_ownScheduler.get();
    }
    if (m_options.clock) {
        m_clock = m_options.clock;
    } else {
        m_ownClock = std::make_unique<core::SystemClock>();
        m_clock = m_ownClock.get();
    }
    // QSettings opens its files blocking and reads them whole: a pipe or a
    // device in their place would hang the start. Such a file is left as it
    // is and this session keeps its preferences in a stand-in.
    const QStringList defaultsFiles = m_options.defaultsFile.isEmpty() ? standardDefaultsFiles()
                                                                       : QStringList{m_options.defaultsFile};
    std::optional<QString> refusedDefaults;
    for (const QString& file : defaultsFiles) {
        if (!isRegularOrAbsent(file)) {
            refusedDefaults = file;
            break;
        }
    }
    if (refusedDefaults) {
        const QString standIn = defaultsStandIn();
        QFile::remove(standIn);
        m_defaults = std::make_unique<QSettings>(standIn, QSettings::IniFormat);
    } else if (m_options.defaultsFile.isEmpty()) {
        m_defaults = std::make_unique<QSettings>();
    } else {
        m_defaults = std::make_unique<QSettings>(m_options.defaultsFile, QSettings::IniFormat);
    }

    // The store takes the scheduler and clock chosen above, so it must follow them.
    m_store = std::make_unique<core::SnippetStore>(layout, saveDebounce, *m_scheduler, *m_clock);
    core::FlightRecorder::Hooks hooks;
    // Only an injected clock is passed to the recorder; without one the hook stays unset.
    if (m_options.clock) {
        hooks.now = [clock = m_clock] { return clock->now(); };
    }
    m_recorder = std::make_unique<core::FlightRecorder>(layout, flightLogMaxBytes, flightLogRotations, hooks);
    // The refusal can only be recorded now that the recorder exists, which is why it is reported
    // separately from the settings choice.
    if (refusedDefaults) {
        record(core::FlightKind::error,
               "could not read " + QFileInfo(*refusedDefaults).fileName().toStdString()
                   + ": not a regular file; preferences start on their defaults and the file is left as it is",
               {{"file", refusedDefaults->toStdString()}});
    }
    m_backups = std::make_unique<core::BackupManager>(layout);
    if (m_options.clock) {
        m_backups->now = [clock = m_clock] { return clock->now(); };
    }
    m_appearance = std::make_unique<ui::AppearanceMonitor>();
    if (m_options.loginItem) {
        m_loginItem = m_options.loginItem();
    } else {
        // Without a QCoreApplication instance the executable path is left empty.
        const QString executable = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
        m_loginItem = platform::makeXdgAutostartLoginItem(m_options.autostartDirectory.toStdString(), appID(),
                                                          executable.toStdString());
    }
}

AppController::~AppController()
{
    // The pending permission check is cancelled first, so it cannot run against members being
    // destroyed.
    m_permissionSettle.cancel();
    // Last made first: a later area may use an earlier one.
    while (!m_areas.empty()) {
        m_areas.pop_back();
    }
}

void AppController::createAreas()
{
    // With no makeAreas there are no areas, and null entries from the maker are skipped, so area()
    // never returns a null element.
    std::vector<std::unique_ptr<Area>> made;
    if (m_options.makeAreas) {
        made = m_options.makeAreas(*this);
    }
    for (auto& area : made) {
        if (area) {
            m_areas.push_back(std::move(area));
        }
    }
}

Area* AppController::area(AreaKind kind) const
{
    // Linear scan; the first area of the kind wins when kinds repeat.
    for (const auto& area : m_areas) {
        if (area && area->kind() == kind) {
            return area.get();
        }
    }
    return nullptr;
}

void AppController::startArea(AreaKind kind, std::string_view step, std::string_view missing)
{
    if (Area* found = area(kind)) {
        found->start(step);
    } else {
        notAvailable(missing);
    }
}

std::optional<std::string> AppController::env(std::string_view name) const
{
    return m_options.environment(name);
}

void AppController::step(std::string_view name)
{
    // The steps go to the flight log in one line once start() is done;
    // standard error only hears about them when asked to be verbose.
    qInfo().noquote() << "start:" << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    // Kept in call order for the flight log and passed to onStartStep when one is set.
    m_startSteps.emplace_back(name);
    if (onStartStep) {
        onStartStep(name);
    }
}

void AppController::notAvailable(std::string_view what)
{
    qInfo().noquote() << QString::fromUtf8(what.data(), static_cast<qsizetype>(what.size())) << "not available yet";
}

void AppController::record(core::FlightKind kind, std::string_view message, const core::FlightDetails& details)
{
    m_recorder->record(kind, message, details);
}

} // namespace typlark::app

namespace typlark::app {

platform::FileManager& AppController::fileManager()
{
    // Made on first call from the desktop parts, then reused.
    if (!m_fileManager) {
        m_fileManager = m_options.desktop.fileManager();
    }
    return *m_fileManager;
}

AppCatalogue& AppController::apps()
{
    if (!m_apps) {
        // The catalogue is built on first use from the standard desktop-entry folders, and the
        // same object is returned afterwards.
        m_apps = std::make_unique<DesktopApps>(
            std::make_unique<platform::DesktopAppCatalogue>(
                nullptr, platform::DesktopEntries(platform::DesktopEntries::standardDirectories())),
            appID());
    }
    return *m_apps;
}

} // namespace typlark::app
