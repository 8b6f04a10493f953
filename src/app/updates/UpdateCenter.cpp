// SPDX-License-Identifier: GPL-3.0-or-later
#include "UpdateCenter.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QUrl>

#include "FeedUpdater.h"
#include "UpdateController.h"
#include "UpdateNotesView.h"
#include "UpdateSite.h"
#include "UpdateStatusAdapter.h"
#include "UpdateTestSeam.h"
#include "UpdateWindow.h"
#include "app/AppController.h"
#include "app/windows/ExternalLinks.h"
#include "app/windows/MoveToApplications.h"
#include "app/windows/WindowRegistry.h"
#include "core/FlightRecorder.h"
#include "core/SnippetStore.h"

#ifndef TYPLARK_UPDATE_PUBLIC_KEY
#define TYPLARK_UPDATE_PUBLIC_KEY ""
#endif

namespace typlark::app {

namespace updates {

namespace {

std::optional<std::string> builtInFeed()
{
    if (std::string(TYPLARK_UPDATE_PUBLIC_KEY).empty()) {
        return std::nullopt;
    }
    return std::string(productionFeedURL);
}

std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

} // namespace

UpdateCenter::UpdateCenter(AppController& app)
    : m_app(app)
{
}

UpdateCenter::~UpdateCenter() = default;

UpdateController& UpdateCenter::controller()
{
    if (m_controller) {
        return *m_controller;
    }
    // The key archives are checked with. A copy built without one carries
    // no feed; a test feed brings its own test key.
    const std::optional<UpdateTestSeam> seam = UpdateTestSeam::fromEnvironment();
    UpdateFacts facts = UpdateFacts::current(builtInFeed(),
                                             seam ? std::optional<std::string>(seam->feedURL) : std::nullopt);
    const std::string key = seam ? seam->publicKey : std::string(TYPLARK_UPDATE_PUBLIC_KEY);
    const std::string bundle = withoutTrailingSlash(facts.bundlePath);
    AppController& app = m_app;
    UpdateDriverContext driver{app.recorder(),
                               app.clock(),
                               AppController::version(),
                               [&app] { return app.store().settings().updates; },
                               [](const QString& url) {
                                   if (UpdateNotesView::opensOutside(QUrl(url))) {
                                       ExternalLinks::open(QUrl(url));
                                   }
                               },
                               [&app](UpdateSession& session) {
                                   return std::make_unique<UpdateWindowController>(session, [&app](QWidget* window) {
                                       if (app.windows() != nullptr) {
                                           app.windows()->present(window);
                                       } else {
                                           window->show();
                                       }
                                       app.registerWindow("update", window);
                                   });
                               }};
    auto makeUpdater = [&app, key, bundle](UpdaterDelegate& delegate, UpdateUserDriver& userDriver) {
        FeedUpdater::Config config{
            app.scheduler(),
            AppController::build(),
            AppController::version(),
            key,
            bundle,
            [](const std::string& executable) {
                return MoveToApplications::startAfterExit(QString::fromStdString(executable),
                                                          QCoreApplication::applicationPid());
            },
            [](const std::string& path) {
                if (!MoveToApplications::FileOps::real().trash(QString::fromStdString(path))) {
                    MoveToApplications::FileOps::real().remove(QString::fromStdString(path));
                }
            },
            [] { QCoreApplication::quit(); },
            [&app] { return app.defaults().value(QStringLiteral("updates/skippedVersion")).toString().toStdString(); },
            [&app](const std::string& version) {
                app.defaults().setValue(QStringLiteral("updates/skippedVersion"), QString::fromStdString(version));
            }};
        return std::make_unique<FeedUpdater>(std::move(config), delegate, userDriver);
    };
    m_controller = std::make_unique<UpdateController>(
        UpdateController::Context{app.store(), app.recorder(), app.scheduler(), app.clock(), std::move(facts),
                                  std::move(makeUpdater), std::move(driver), [&app] { app.rememberSettingsPage(); }});
    QObject::connect(m_controller.get(), &UpdateController::changed, [&app] { app.refreshMenuBarState(); });
    return *m_controller;
}

void UpdateCenter::start(std::string_view step)
{
    if (step == "updates") {
        controller().start();
    }
}

void UpdateCenter::quit()
{
    if (m_controller) {
        m_controller->stop();
    }
}

void UpdateCenter::show()
{
    controller().driver().showUpdateInFocus();
}

void UpdateCenter::install()
{
    controller().install();
}

void UpdateCenter::checkForUpdates()
{
    controller().checkForUpdates();
}

void UpdateCenter::preview(const std::string& stage, const std::optional<std::string>& notesFile)
{
    controller().driver().preview(
        stage, notesFile ? std::optional<QString>(QString::fromStdString(*notesFile)) : std::nullopt);
}

UpdateStatus& UpdateCenter::status()
{
    if (!m_status) {
        m_status = std::make_unique<UpdateStatusAdapter>(controller());
    }
    return *m_status;
}

std::optional<std::pair<std::string, std::string>> UpdateCenter::menuRow() const
{
    if (!m_controller) {
        return std::nullopt;
    }
    return m_controller->availability().menuRow();
}

} // namespace updates

std::unique_ptr<Area> makeUpdatesArea(AppController& app)
{
    return std::make_unique<updates::UpdateCenter>(app);
}

} // namespace typlark::app
