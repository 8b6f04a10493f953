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
#include "app/windows/ExternalLinks.h"
#include "app/windows/MoveToApplications.h"
#include "core/FlightRecorder.h"
#include "core/SnippetStore.h"

#ifndef TYPLARK_UPDATE_PUBLIC_KEY
// A build that defines no key gets an empty one here, and builtInFeed then offers no feed.
#define TYPLARK_UPDATE_PUBLIC_KEY ""
#endif

namespace typlark::app {

namespace updates {

namespace {

// The production feed is offered only when a public key was compiled in, since without one no
// downloaded archive could pass signatureValid.
std::optional<std::string> builtInFeed()
{
    if (std::string(TYPLARK_UPDATE_PUBLIC_KEY).empty()) {
        return std::nullopt;
    }
    return std::string(productionFeedURL);
}

// Strips every trailing slash but keeps a lone root: "/x/Applications/Typlark//" becomes
// "/x/Applications/Typlark", and "/" stays "/".
std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

} // namespace

UpdateCenter::UpdateCenter(UpdatesContext context)
    : m_context(std::move(context))
{
}

UpdateCenter::~UpdateCenter() = default;

// Builds the controller on first use and returns the same one afterwards. The lambdas below
// capture m_context by reference, which holds because m_controller and m_status are declared after
// m_context and so are destroyed before it.
UpdateController& UpdateCenter::controller()
{
    if (m_controller) {
        return *m_controller;
    }
    // The key archives are checked with. A copy built without one carries
    // no feed; a test feed brings its own test key.
    const std::optional<UpdateTestSeam> seam = UpdateTestSeam::fromEnvironment();
    // The built-in feed and the test seam's feed both go into the facts, and
    // UpdateFacts::canUpdate lets a test feed through without the location checks.
    UpdateFacts facts = UpdateFacts::current(builtInFeed(),
                                             seam ? std::optional<std::string>(seam->feedURL) : std::nullopt);
    const std::string key = seam ? seam->publicKey : std::string(TYPLARK_UPDATE_PUBLIC_KEY);
    // UpdateFacts::current appends '/' to bundlePath for its Applications search, so the slash is
    // stripped again before FeedUpdater gets the folder.
    const std::string bundle = withoutTrailingSlash(facts.bundlePath);
    UpdatesContext& context = m_context;
    UpdateDriverContext driver{context.recorder,
                               context.clock,
                               context.version,
                               [&context] { return context.store.settings().updates; },
                               [](const QString& url) {
                                   // Only links that UpdateNotesView::opensOutside accepts are
                                   // handed to the system; any other link is dropped.
                                   if (UpdateNotesView::opensOutside(QUrl(url))) {
                                       ExternalLinks::open(QUrl(url));
                                   }
                               },
                               [&context](UpdateSession& session) {
                                   // Each update window is presented and registered under the name
                                   // "update".
                                   return std::make_unique<UpdateWindowController>(
                                       session, [&context](QWidget* window) {
                                           context.windows.present(window);
                                           context.windows.registerWindow("update", window);
                                       });
                               }};
    // key and bundle are locals, so they are captured by value; context is captured by reference,
    // as above.
    auto makeUpdater = [&context, key, bundle](UpdaterDelegate& delegate, UpdateUserDriver& userDriver) {
        FeedUpdater::Config config{
            context.scheduler,
            context.build,
            context.version,
            key,
            bundle,
            [](const std::string& executable) {
                // Arranges for the new executable to start once the process with this pid has
                // exited, and passes on whether that could be set up.
                return MoveToApplications::startAfterExit(QString::fromStdString(executable),
                                                          QCoreApplication::applicationPid());
            },
            [](const std::string& path) {
                // When moving the old folder to the trash fails, the folder is removed outright.
                if (!MoveToApplications::FileOps::real().trash(QString::fromStdString(path))) {
                    MoveToApplications::FileOps::real().remove(QString::fromStdString(path));
                }
            },
            [] { QCoreApplication::quit(); },
            [&context] {
                // The skipped version is read and written under the same defaults key, so a skip
                // persists across runs.
                return context.defaults.value(QStringLiteral("updates/skippedVersion")).toString().toStdString();
            },
            [&context](const std::string& version) {
                context.defaults.setValue(QStringLiteral("updates/skippedVersion"), QString::fromStdString(version));
            }};
        return std::make_unique<FeedUpdater>(std::move(config), delegate, userDriver);
    };
    m_controller = std::make_unique<UpdateController>(
        UpdateController::Context{context.store, context.recorder, context.scheduler, context.clock, std::move(facts),
                                  std::move(makeUpdater), std::move(driver), context.rememberSettingsPage});
    // Every change the controller emits refreshes the menu bar, whose update row comes from
    // menuRow.
    QObject::connect(m_controller.get(), &UpdateController::changed, [&context] { context.refreshMenuBar(); });
    return *m_controller;
}

void UpdateCenter::start(std::string_view step)
{
    // Only the "updates" start-up step builds and starts the controller; any other step is ignored
    // here.
    if (step == "updates") {
        controller().start();
    }
}

void UpdateCenter::quit()
{
    // Quitting stops an existing controller but never builds one.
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
    // The adapter is built on first request, which also builds the controller if it does not exist
    // yet.
    if (!m_status) {
        m_status = std::make_unique<UpdateStatusAdapter>(controller());
    }
    return *m_status;
}

std::optional<std::pair<std::string, std::string>> UpdateCenter::menuRow() const
{
    // Before the controller exists there is no update row, and this const method cannot build one.
    if (!m_controller) {
        return std::nullopt;
    }
    return m_controller->availability().menuRow();
}

} // namespace updates

std::unique_ptr<Area> makeUpdatesArea(UpdatesContext context)
{
    return std::make_unique<updates::UpdateCenter>(std::move(context));
}

} // namespace typlark::app
