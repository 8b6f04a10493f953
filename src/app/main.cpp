// SPDX-License-Identifier: GPL-3.0-or-later
// The process entry: the sync self-test, a second copy that hands its open
// request to the running one, or the application.
#include <QApplication>
#include <QDebug>
#include <QSessionManager>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/AppController.h"
#include "app/AreaTable.h"
#include "app/QuitSignals.h"
#include "app/RunningCopy.h"
#include "app/menubar/MenuAccessibility.h"
#include "app/sync/SyncSelfTest.h"
#include "app/windows/WindowRegistry.h"
#include "core/LibraryLock.h"
#include "platform/SingleInstance.h"
#include "platform/linux/PermissionProbes.h"
#include "platform/linux/QtScheduler.h"
#include "platform/linux/SecretServiceKeychain.h"
#include "ui/KitStyle.h"

using typlark::app::AppController;
using typlark::app::QuitSignals;
using typlark::platform::SingleInstance;

namespace {

std::optional<std::string> environment(const char* name)
{
    const char* value = std::getenv(name);
    if (!value) {
        return std::nullopt;
    }
    return std::string(value);
}

// The typlark:// and typlark-dev:// links among the arguments: how the
// desktop hands a link to the application.
QStringList linkArguments(const QStringList& arguments)
{
    QStringList links;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument.startsWith(QLatin1String("typlark:")) || argument.startsWith(QLatin1String("typlark-dev:"))) {
            links.append(argument);
        }
    }
    return links;
}

// Hands the request to the running copy and says so when it is another
// build. Returns the exit status.
int forwardToRunningCopy(const SingleInstance& instance, const std::string& runningID, const QStringList& links)
{
    SingleInstance::Forward forward;
    const auto request = environment("TYPLARK_OPEN");
    if (request && !request->empty()) {
        forward.request = request;
    }
    for (const QString& link : links) {
        forward.links.push_back(link.toStdString());
    }
    if (runningID != AppController::appID()) {
        std::fprintf(stderr, "%s\n",
                     typlark::app::alreadyRunningSentence(QString::fromStdString(runningID)).toUtf8().constData());
    }
    instance.forward(runningID, forward);
    return 0;
}

// Qt ends the process with exit() when the X connection breaks, past every
// quit path: what is still waiting for the save debounce is written then.
AppController* s_unsaved = nullptr;

void saveOnExit()
{
    if (s_unsaved) {
        s_unsaved->saveNow();
    }
}

// Standard error hears warnings and errors; progress notes (Qt's info and
// debug messages) only when TYPLARK_VERBOSE is set. What happened is in the
// flight log either way.
QtMessageHandler s_defaultHandler = nullptr;
bool s_verbose = false;

void quietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (!s_verbose && (type == QtInfoMsg || type == QtDebugMsg)) {
        return;
    }
    s_defaultHandler(type, context, message);
}

// A second copy handed a request over: the windows that show come to the
// front. The tray icon's own window is no window to bring forward, and a
// floating panel that holds the keyboard (the palette, a fill-in form) keeps
// it: activating any other window would take the keys away and close it.
void bringForward(AppController& controller)
{
    QWidget* panel = nullptr;
    std::vector<QWidget*> shown;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || !window->isWindow() || window->inherits("QSystemTrayIconSys")) {
            continue;
        }
        if (window->windowType() == Qt::Tool) {
            panel = window;
        } else {
            shown.push_back(window);
        }
    }
    if (panel) {
        for (QWidget* window : shown) {
            window->raise();
        }
        panel->raise();
        panel->activateWindow();
        return;
    }
    if (auto* windows = controller.windows()) {
        windows->bringForward(shown);
        return;
    }
    for (QWidget* window : shown) {
        window->raise();
        window->activateWindow();
    }
}

} // namespace

int main(int argc, char* argv[])
{
    // A connection the other end closed (the keyboard listener's own X
    // connection, a script's input) is an error to handle where it
    // happens, not the end of the application.
    std::signal(SIGPIPE, SIG_IGN);
    s_verbose = !qEnvironmentVariableIsEmpty("TYPLARK_VERBOSE");
    s_defaultHandler = qInstallMessageHandler(quietMessages);

    // Sync self-test: a headless run against a CouchDB server, with a
    // verdict as the exit status; none of the application starts.
    if (const auto report = typlark::app::SyncSelfTest::requested()) {
        QCoreApplication core(argc, argv);
        typlark::platform::QtScheduler scheduler;
        typlark::platform::SecretServiceKeychain keychain(typlark::app::AppController::appID());
        return typlark::app::SyncSelfTest::run(*report, scheduler, keychain) ? 0 : 1;
    }

    QApplication::setOrganizationName(QStringLiteral("Typlark"));
    QApplication::setOrganizationDomain(QStringLiteral("fernquist.com"));
    QApplication::setApplicationName(QStringLiteral("Typlark"));
    QApplication::setApplicationVersion(QString::fromStdString(AppController::version()));
    QApplication::setDesktopFileName(QString::fromStdString(AppController::appID()));
    // Our windows name the application id in WM_CLASS (its instance half;
    // the class half is the application name), as desktops and the
    // frontmost-application reader expect. The X11 platform takes "-name"
    // off the arguments.
    std::string instanceName = AppController::appID();
    std::vector<char*> arguments(argv, argv + argc);
    char nameOption[] = "-name";
    arguments.insert(arguments.begin() + std::min(argc, 1), {nameOption, instanceName.data()});
    arguments.push_back(nullptr);
    int argumentCount = argc + 2;
    // Before the application object: the accessibility bridge may ask for
    // its interface at once.
    typlark::app::installMenuAccessibility();
    QApplication app(argumentCount, arguments.data());
    app.setQuitOnLastWindowClosed(false);
    typlark::ui::installKitStyle();

    const QStringList links = linkArguments(QApplication::arguments());
    const bool redirected = typlark::core::StoreLayout::isRedirected();
    const auto& copies = AppController::runningCopyIDs();
    const std::vector<std::string> ids(copies.begin(), copies.end());

    const std::unique_ptr<SingleInstance> instance = typlark::platform::makeSessionBusSingleInstance();
    if (!redirected) {
        if (const auto running = instance->findRunningCopy(ids)) {
            return forwardToRunningCopy(*instance, *running, links);
        }
    }

    // One process per library folder, however its path is spelled: two
    // would both expand every abbreviation and write over each other.
    const auto layout = typlark::core::StoreLayout::configured();
    if (const auto holder = typlark::core::LibraryLock::holder(layout.root())) {
        std::fprintf(stderr, "Typlark: %s\n",
                     typlark::core::StoreError::libraryInUse(layout.root(), *holder).message().c_str());
        return 1;
    }

    AppController::Options options;
    options.permissionProbe = [] { return std::make_unique<typlark::platform::LinuxPermissionProbe>(); };
    options.expansion = true;
    options.makeAreas = typlark::app::makeAreas;
    AppController controller(layout, std::move(options));

    // Claim the name before loading anything, so a copy started a moment
    // later finds this one; requests wait for the event loop, after start().
    const bool listening = instance->listen(
        AppController::appID(),
        {
            [&controller](const std::string& request) {
                controller.handleOpenRequest(request, typlark::app::OpenSource::Forwarded);
            },
            [&controller](const std::string& link) { controller.handleURL(QString::fromStdString(link)); },
            [&controller] { controller.reopen(); },
            [&controller] { bringForward(controller); },
        });
    if (!listening && !redirected) {
        // Lost a race with a copy started at the same moment.
        if (const auto running = instance->findRunningCopy(ids)) {
            return forwardToRunningCopy(*instance, *running, links);
        }
        qInfo("single instance: the session bus is not available; running without it");
    }

    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &app, [](int number) {
        qInfo("quit: signal %d", number);
        QCoreApplication::quit();
    });
    // The session ends: write what is pending now; the quit follows.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                     [&controller](QSessionManager&) { controller.saveNow(); });

    s_unsaved = &controller;
    std::atexit(saveOnExit);
    controller.start();
    for (const QString& link : links) {
        controller.handleURL(link);
    }

    const int status = QApplication::exec();
    controller.willTerminate();
    s_unsaved = nullptr;
    return status;
}
