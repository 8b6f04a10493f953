// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/welcome/WelcomeWindowArea.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QSystemTrayIcon>
#include <QUrl>

#include <filesystem>

#include "app/AppController.h"
#include "app/Area.h"
#include "app/CompetitorWatcher.h"
#include "app/common/LibraryRow.h"
#include "app/permissions/PermissionState.h"
#include "app/shortcuts/ShortcutConflictMonitor.h"
#include "app/shortcuts/ShortcutStore.h"
#include "app/welcome/WelcomeWindowController.h"
#include "app/windows/MoveToApplications.h"
#include "core/FlightRecorder.h"
#include "core/SnippetStore.h"
#include "platform/LoginItem.h"
#include "platform/TextEditorLauncher.h"

namespace typlark::app {

namespace {

// Espanso keeps its snippets in YAML files under match/.
bool espansoMatchFilesIn(const std::filesystem::path& config)
{
    std::error_code ec;
    const auto folder = config / "espanso" / "match";
    if (!std::filesystem::is_directory(folder, ec)) {
        return false;
    }
    int looked = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator() && looked < 10'000; it.increment(ec), ++looked) {
        const auto ext = it->path().extension();
        if ((ext == ".yml" || ext == ".yaml") && it->is_regular_file(ec)) {
            return true;
        }
    }
    return false;
}

std::filesystem::path configHome()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    return (xdg.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : xdg).toStdString();
}

} // namespace

std::unique_ptr<Area> makeWelcomeArea(AppController& app)
{
    return std::make_unique<WelcomeWindowArea>(app);
}

WelcomeWindowArea::WelcomeWindowArea(AppController& app)
    : m_app(app)
    , m_editor(app.desktop().textEditor())
{
}

WelcomeWindowArea::~WelcomeWindowArea() = default;

void WelcomeWindowArea::make()
{
    AppController& app = m_app;
    WelcomeState::Services services{
        app.store(), app.recorder(), app.clock(), app.sampleLibrary(), nullptr, {}, {}, {}, {}, {}, {}};
    services.permissions = app.permissions();
    services.tryIt.permissionsSatisfied = [&app] { return !app.permissions() || app.permissions()->allSatisfied(); };
    services.tryIt.clipboardText = []() -> std::optional<std::string> {
        const QString text = QGuiApplication::clipboard()->text();
        if (text.isNull()) {
            return std::nullopt;
        }
        return text.toStdString();
    };
    services.tryIt.textEditor = m_editor.get();
    services.loginEnabled = [&app] { return app.loginItem().isEnabled(); };
    services.setLogin = [&app](bool on) -> std::optional<std::string> {
        const auto result = on ? app.loginItem().enable() : app.loginItem().disable();
        if (!result) {
            return result.error();
        }
        return std::nullopt;
    };
    services.competitorName = [&app] {
        return app.competitor() && app.competitor()->isRunning() ? app.competitor()->runningName() : std::string();
    };
    services.recheckCompetitor = [&app] {
        if (app.competitor()) {
            app.competitor()->check();
        }
    };
    services.findEspanso = [this, &app](std::function<void(bool)> done) {
        // Reading a home folder can stall on a network mount: not on the
        // GUI thread. The answer is dropped with the area.
        m_jobs.start(
            [&scheduler = app.scheduler(), alive = m_guard.token(), done = std::move(done), config = configHome()] {
                const bool found = espansoMatchFilesIn(config);
                scheduler.post([alive, done, found] {
                    if (alive) {
                        done(found);
                    }
                });
            });
    };

    WelcomeHooks hooks;
    hooks.links = [&app](const QUrl& url) { app.handleURL(url.toString()); };
    hooks.newSnippet = [&app] { app.newSnippet(); };
    hooks.showEditor = [&app](const core::Uuid& id) { app.showEditor(id); };
    hooks.showImport = [&app] { app.showImport(); };
    const auto env = MoveToApplications::Environment::current(QString::fromStdString(AppController::appID()),
                                                              QString::fromStdString(AppController::build()));
    const auto location = MoveToApplications::location(env);
    using Kind = MoveToApplications::Location::Kind;
    hooks.properPlace = location.kind == Kind::applications || location.kind == Kind::developer;
    hooks.locationWord = MoveToApplications::locationWord(location, env.places);
    hooks.moveToApplications = [&app] {
        auto moving = MoveToApplications::Environment::current(QString::fromStdString(AppController::appID()),
                                                               QString::fromStdString(AppController::build()));
        moving.log = [&app](const QString& line) {
            app.recorder().record(core::FlightKind::launch, line.toStdString());
        };
        MoveToApplications::move(moving);
    };
    hooks.quitCompetitor = [&app] {
        if (app.competitor()) {
            app.competitor()->quitCompetitor();
        }
    };
    hooks.relaunch = [] { MoveToApplications::relaunchSelf(); };
    if (auto* palette = dynamic_cast<PaletteArea*>(app.area(AreaKind::palette))) {
        hooks.shortcuts = palette->conflictMonitor();
        hooks.searchShortcut = [palette] { return palette->shortcutStore().shortcut(ShortcutStore::searchSnippets); };
    }
    hooks.makeLibraryRow = [&app, links = hooks.links](QWidget* parent) {
        return new LibraryRow(app.store(), revealWith(app.fileManager()), links, parent);
    };
    hooks.trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();

    WelcomeWindowController::Dependencies deps;
    deps.present = [&app](QWidget* window) { app.present(window); };
    deps.markSeen = [&app] { app.markWelcomeSeen(); };
    m_controller = std::make_unique<WelcomeWindowController>(std::move(services), std::move(hooks), std::move(deps));
}

void WelcomeWindowArea::show(std::optional<int> pane)
{
    if (!m_controller) {
        make();
    }
    m_controller->show(pane ? welcomePaneFromRaw(*pane) : std::nullopt);
    m_app.registerWindow("welcome", &m_controller->window());
}

} // namespace typlark::app
