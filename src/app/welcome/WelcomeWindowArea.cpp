// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/welcome/WelcomeWindowArea.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QSystemTrayIcon>
#include <QUrl>

#include <filesystem>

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
    // The error_code overloads turn a missing, unreadable or vanished folder into a plain false
    // instead of an exception.
    std::error_code ec;
    const auto folder = config / "espanso" / "match";
    if (!std::filesystem::is_directory(folder, ec)) {
        return false;
    }
    // The scan stops at the first iteration error or after 10,000 entries, answering false in both
    // cases, so a huge or looping tree cannot keep the worker busy indefinitely.
    int looked = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator() && looked < 10'000; it.increment(ec), ++looked) {
        const auto ext = it->path().extension();
        // Only regular files count, so a folder that happens to be named "x.yml" does not make the
        // scan report Espanso as present.
        if ((ext == ".yml" || ext == ".yaml") && it->is_regular_file(ec)) {
            return true;
        }
    }
    return false;
}

// Uses XDG_CONFIG_HOME when it is set and non-empty, otherwise the home folder plus "/.config".
// With the variable unset and a home of /home/a, the scan looks under
// /home/a/.config/espanso/match.
std::filesystem::path configHome()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    return (xdg.isEmpty() ? QDir::homePath() + QStringLiteral("/.config") : xdg).toStdString();
}

} // namespace

std::unique_ptr<Area> makeWelcomeArea(WelcomeContext context)
{
    return std::make_unique<WelcomeWindowArea>(std::move(context));
}

// m_editor is kept as a member because make() hands only its raw pointer to the try-it services.
WelcomeWindowArea::WelcomeWindowArea(WelcomeContext context)
    : m_context(std::move(context))
    , m_editor(m_context.textEditor())
{
}

WelcomeWindowArea::~WelcomeWindowArea() = default;

// Every lambda here captures context by reference to m_context, which lives as long as the area.
// The controller that holds these lambdas is also owned by the area, so the lambdas never outlive
// what they point to.
void WelcomeWindowArea::make()
{
    WelcomeContext& context = m_context;
    // The aggregate is filled by position: the null pointer and empty braces hold the remaining
    // members, which are assigned just below.
    WelcomeState::Services services{
        context.store, context.recorder, context.clock, context.sampleLibrary, nullptr, {}, {}, {}, {}, {}, {}};
    services.permissions = context.permissions();
    // Having no permission state at all counts as satisfied.
    services.tryIt.permissionsSatisfied = [&context] {
        return !context.permissions() || context.permissions()->allSatisfied();
    };
    // A null QString becomes nullopt. Any other text, including an empty one, is passed on as
    // UTF-8.
    services.tryIt.clipboardText = []() -> std::optional<std::string> {
        const QString text = QGuiApplication::clipboard()->text();
        if (text.isNull()) {
            return std::nullopt;
        }
        return text.toStdString();
    };
    services.tryIt.textEditor = m_editor.get();
    services.loginEnabled = [&context] { return context.loginItem.isEnabled(); };
    // Gives back the login item's error message on failure and nullopt on success.
    services.setLogin = [&context](bool on) -> std::optional<std::string> {
        const auto result = on ? context.loginItem.enable() : context.loginItem.disable();
        if (!result) {
            return result.error();
        }
        return std::nullopt;
    };
    // Gives an empty string when there is no watcher or the competing expander is not running.
    services.competitorName = [&context] {
        return context.competitor() && context.competitor()->isRunning() ? context.competitor()->runningName()
                                                                         : std::string();
    };
    services.recheckCompetitor = [&context] {
        if (context.competitor()) {
            context.competitor()->check();
        }
    };
    services.findEspanso = [this, &context](std::function<void(bool)> done) {
        // Reading a home folder can stall on a network mount: not on the
        // GUI thread. The answer is dropped with the area.
        m_jobs.start(
            [&scheduler = context.scheduler, alive = m_guard.token(), done = std::move(done), config = configHome()] {
                const bool found = espansoMatchFilesIn(config);
                scheduler.post([alive, done, found] {
                    if (alive) {
                        done(found);
                    }
                });
            });
    };

    WelcomeHooks hooks;
    hooks.links = [&context](const QUrl& url) { context.windows.handleURL(url.toString()); };
    hooks.newSnippet = [&context] { context.newSnippet(); };
    hooks.showEditor = [&context](const core::Uuid& id) { context.windows.showEditor(id); };
    hooks.showImport = [&context] { context.showImport(); };
    const auto env = MoveToApplications::Environment::current(QString::fromStdString(context.appID),
                                                              QString::fromStdString(context.build));
    const auto location = MoveToApplications::location(env);
    using Kind = MoveToApplications::Location::Kind;
    // A developer build counts as a proper place, so running from a build folder does not offer
    // the move.
    hooks.properPlace = location.kind == Kind::applications || location.kind == Kind::developer;
    hooks.locationWord = MoveToApplications::locationWord(location, env.places);
    // The environment is read again at click time rather than reusing env from above, and each
    // line the move logs goes to the flight recorder under the launch kind.
    hooks.moveToApplications = [&context] {
        auto moving = MoveToApplications::Environment::current(QString::fromStdString(context.appID),
                                                               QString::fromStdString(context.build));
        moving.log = [&context](const QString& line) {
            context.recorder.record(core::FlightKind::launch, line.toStdString());
        };
        MoveToApplications::move(moving);
    };
    hooks.quitCompetitor = [&context] {
        if (context.competitor()) {
            context.competitor()->quitCompetitor();
        }
    };
    hooks.relaunch = [] { MoveToApplications::relaunchSelf(); };
    // Without a palette, shortcuts stays null and searchShortcut stays empty, so the view shows no
    // Search Snippets shortcut.
    if (auto* palette = context.palette()) {
        hooks.shortcuts = palette->conflictMonitor();
        hooks.searchShortcut = [palette] { return palette->shortcutStore().shortcut(ShortcutStore::searchSnippets); };
    }
    // links is copied into the lambda because hooks is moved into the controller at the end of
    // make().
    hooks.makeLibraryRow = [&context, links = hooks.links](QWidget* parent) {
        return new LibraryRow(context.store, revealWith(context.fileManager()), links, parent);
    };
    // Asked once, when the area is made, and not again afterwards.
    hooks.trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();

    WelcomeWindowController::Dependencies deps;
    deps.present = [&context](QWidget* window) { context.windows.present(window); };
    deps.markSeen = [&context] { context.markSeen(); };
    m_controller = std::make_unique<WelcomeWindowController>(std::move(services), std::move(hooks), std::move(deps));
}

// Builds the controller on first use. A raw pane number is converted to a step, and no pane keeps
// the current step.
void WelcomeWindowArea::show(std::optional<int> pane)
{
    if (!m_controller) {
        make();
    }
    m_controller->show(pane ? welcomePaneFromRaw(*pane) : std::nullopt);
    // Registered after show, each time the window is shown.
    m_context.windows.registerWindow("welcome", &m_controller->window());
}

} // namespace typlark::app
