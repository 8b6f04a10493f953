// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/SettingsWindowArea.h"
#include "app/windows/ExternalLinks.h"

#include <QUrl>

#include <syslog.h>

#include <mutex>

#include "app/Area.h"
#include "app/CompetitorWatcher.h"
#include "app/common/LibraryRow.h"
#include "app/common/SuggestionCapture.h"
#include "app/common/SyncStatus.h"
#include "app/expansion/ExpansionController.h"
#include "app/expansion/ProviderKeys.h"
#include "app/settings/ProviderKeyStore.h"
#include "app/settings/SearchShortcutSlot.h"
#include "app/settings/SettingsRoot.h"
#include "app/settings/SettingsWindow.h"
#include "app/settings/SoundNames.h"
#include "app/settings/StandardPages.h"
#include "app/windows/MoveToApplications.h"
#include "app/windows/WindowRegistry.h"
#include "core/FlightRecorder.h"
#include "core/WorkerThreads.h"
#include "platform/FileChooser.h"
#include "platform/LoginItem.h"
#include "platform/SoundPlayer.h"

namespace typlark::app {

namespace {

// The providers' keys through the desktop's keyring, one call at a time
// whatever thread asks.
class KeyringKeys : public ProviderKeyStore {
public:
    // Holds a ProviderKeys pointer that may be null. Every call takes the mutex, so background
    // keyring jobs and the GUI thread never reach the keyring at the same time.
    explicit KeyringKeys(ProviderKeys* keys)
        : m_keys(keys)
    {
    }
    bool has(core::AIRequest::Provider provider) override
    {
        std::lock_guard lock(m_mutex);
        // No key store means no key for any provider.
        return m_keys && m_keys->has(provider);
    }
    core::Result<void, platform::KeychainError> write(core::AIRequest::Provider provider, std::string_view key) override
    {
        std::lock_guard lock(m_mutex);
        if (!m_keys) {
            // Without a key store, a write fails as if no secret service were present, with no
            // further detail.
            return platform::KeychainError{platform::KeychainError::Code::noSecretService, {}};
        }
        return m_keys->write(provider, key);
    }

private:
    std::mutex m_mutex;
    ProviderKeys* m_keys;
};

} // namespace

// Objects that the services point at or capture. They live here so that the raw pointers handed to
// the window stay valid as long as the area does.
struct SettingsWindowArea::Adapters {
    std::shared_ptr<KeyringKeys> keys;
    std::unique_ptr<platform::SoundPlayer> sounds;
    std::unique_ptr<platform::FileChooser> files;
    // Empty until the first soundNames call, which fills it; later calls reuse the same list.
    std::optional<std::vector<std::string>> soundNames;
    std::optional<MoveToApplications::Location> location;
    std::unique_ptr<SearchShortcutSlot> shortcut;
    std::unique_ptr<SuggestionCapture> capture;
    std::unique_ptr<SyncStatus> sync;
    // Shared so the expansion controller's hook, which may outlive the
    // area, can tell it is gone.
    std::shared_ptr<core::Signal<>> expansionChanged = std::make_shared<core::Signal<>>();
    // Kept beside the forwarded signal, so forwarding lasts as long as the adapters.
    core::Subscription expansionForward;
    // Keyring writes and reads of the key rows; joined when the area goes.
    core::WorkerThreads background;
};

// m_context is declared before m_resume, so its clock and scheduler are already in place. A
// receipt that cannot be written is reported to the system log at notice level.
SettingsWindowArea::SettingsWindowArea(SettingsContext context)
    : m_context(std::move(context))
    , m_adapters(std::make_unique<Adapters>())
    , m_resume(SettingsUpdateResume::receiptFile(core::StoreLayout::processEnvironment()), m_context.clock,
               m_context.scheduler, [](const std::string& line) { ::syslog(LOG_NOTICE, "%s", line.c_str()); })
{
    // The sound player and the file chooser are made once from the context's factories, before any
    // window exists.
    m_adapters->sounds = m_context.soundPlayer();
    m_adapters->files = m_context.fileChooser();
}

SettingsWindowArea::~SettingsWindowArea() = default;

void SettingsWindowArea::start(std::string_view step)
{
    // Only the "settings resume" step acts; every other start-up step is ignored here.
    if (step != "settings resume") {
        return;
    }
    // Reads and deletes the receipt now, but the callback runs a second later through the
    // scheduler and captures this.
    m_resume.restore([this](const std::string& pane) {
        // A pane no tab answers to opens the window without choosing one.
        m_context.showPageNamed(pane);
    });
}

void SettingsWindowArea::rememberForUpdate()
{
    // With no window yet, or a hidden one, any old receipt is removed instead of a new one
    // written.
    m_resume.remember(m_window && m_window->isVisible());
}

void SettingsWindowArea::show(const std::optional<std::string>& page, bool guide,
                              const std::optional<std::string>& section)
{
    // The window is built on the first show only; later calls reuse it, keeping its state,
    // services and adapters.
    if (!m_window) {
        m_window = std::make_unique<SettingsWindow>(makeServices(), standardPages(), m_context.windows.present);
        // Each tab shown becomes the pane that the next update receipt will name.
        m_window->root().onTabShown = [this](std::string_view raw) { m_resume.setPane(std::string(raw)); };
    }
    // With no page, tab stays empty, so a visible window keeps its tab and a hidden one opens on
    // General.
    std::optional<SettingsTab> tab;
    if (page) {
        tab = SettingsTabs::fromRaw(*page);
    }
    m_window->show(tab, guide, section ? std::optional<QString>(QString::fromStdString(*section)) : std::nullopt);
    // Registered under "settings" at every show, not just the first.
    m_context.windows.registerWindow("settings", m_window.get());
}

SettingsServices SettingsWindowArea::makeServices()
{
    SettingsContext& context = m_context;
    SettingsServices s;
    s.store = &context.store;
    s.recorder = &context.recorder;
    s.scheduler = &context.scheduler;
    s.clock = &context.clock;
    s.fileChooser = m_adapters->files.get();
    s.version = context.version;
    s.build = context.build;
    // In-app links reach the window registry as text.
    s.links = [&context](const QUrl& url) { context.windows.handleURL(url.toString()); };
    s.openWeb = [](const QUrl& url) {
        // Only web pages leave for the browser.
        if (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")) {
            ExternalLinks::open(url);
        }
    };

    s.launchAtLogin = [&context] { return context.loginItem.isEnabled(); };
    // Turns the login item's error string into the sentence that setLaunchAtLogin promises on
    // failure.
    s.setLaunchAtLogin = [&context](bool on) -> core::Result<void, QString> {
        const auto result = on ? context.loginItem.enable() : context.loginItem.disable();
        if (!result) {
            return QString::fromStdString(result.error());
        }
        return {};
    };
    s.setShowInDock = [&context](bool on) { context.setShowInDock(on); };
    s.applyAppearance = [&context] { context.applyAppearance(); };
    // Filled on the first call from the system data folders and reused afterwards.
    s.soundNames = [this] {
        // Read once per process; the theme does not change under us.
        if (!m_adapters->soundNames) {
            m_adapters->soundNames = soundThemeNames(systemDataFolders());
        }
        return *m_adapters->soundNames;
    };
    // The sound player from the context is used without a null check.
    s.playSound = [this](const std::string& name) { m_adapters->sounds->play(name); };
    s.competitor = [&context]() -> std::optional<QString> {
        // confirm runs before isRunning is asked. The accessor is called again each time, and
        // either result may be null.
        if (context.competitor()) {
            context.competitor()->confirm();
        }
        if (context.competitor() && context.competitor()->isRunning()) {
            return QString::fromStdString(context.competitor()->runningName());
        }
        return std::nullopt;
    };
    s.quitCompetitor = [&context] {
        if (context.competitor()) {
            context.competitor()->quitCompetitor();
        }
    };
    s.competitorChanged = &context.competitorChanged;

    s.setExpansionEnabled = [&context](bool on) { context.setExpansionEnabled(on); };
    s.rebuildMatcher = [&context] {
        if (auto* expansion = context.expansion()) {
            expansion->rebuildMatcher();
        }
    };
    // Copies the controller's note field by field, so the page holds no reference into the
    // controller.
    s.lastNearMiss = [&context]() -> std::optional<SettingsNearMiss> {
        const auto* expansion = context.expansion();
        if (!expansion || !expansion->lastNearMiss()) {
            return std::nullopt;
        }
        const NearMissNote& note = *expansion->lastNearMiss();
        return SettingsNearMiss{note.label, note.trigger, note.key, note.at};
    };
    // Only with an expansion controller; without one, expansionChanged stays null and the page
    // gets no change notices.
    if (auto* expansion = context.expansion()) {
        // Told after any change of the controller's observable state.
        m_adapters->expansionForward = expansion->changed.subscribe(
            [weak = std::weak_ptr(m_adapters->expansionChanged)] {
                if (const auto signal = weak.lock()) {
                    signal->publish();
                }
            });
        s.expansionChanged = m_adapters->expansionChanged.get();
    }
    // The shortcut slot exists only when the context has a palette; otherwise shortcut stays null.
    if (auto* palette = context.palette()) {
        m_adapters->shortcut = std::make_unique<SearchShortcutSlot>(palette->shortcutStore(),
                                                                    palette->conflictMonitor(), context.store, s.links);
        s.shortcut = m_adapters->shortcut.get();
    }
    if (auto* suggestions = context.suggestions()) {
        // makeCapture may return null, and then suggestions stays null.
        if (auto capture = suggestions->makeCapture()) {
            m_adapters->capture = std::move(capture);
            s.suggestions = m_adapters->capture.get();
        }
    }
    s.showSuggestions = [&context] { context.showSuggestions(); };
    s.apps = &context.apps();

    // Made once and shared by every services copy, so all key rows go through the same mutex.
    if (!m_adapters->keys) {
        m_adapters->keys = std::make_shared<KeyringKeys>(context.providerKeys());
    }
    s.keys = m_adapters->keys;
    // Captures the raw adapters pointer; jobs run on the adapters' worker threads, which are
    // joined when the area goes.
    s.runInBackground = [adapters = m_adapters.get()](std::function<void()> job) {
        adapters->background.start(std::move(job));
    };

    const auto env = MoveToApplications::Environment::current(QString::fromStdString(context.appID),
                                                              QString::fromStdString(context.build));
    const auto location = MoveToApplications::location(env);
    using Kind = MoveToApplications::Location::Kind;
    // The move is offered only from a disk image, Downloads or another folder; any other location
    // leaves moveLocationWord and moveToApplications empty.
    if (location.kind == Kind::diskImage || location.kind == Kind::downloads || location.kind == Kind::folder) {
        s.moveLocationWord = MoveToApplications::locationWord(location, env.places);
        s.moveToApplications = [&context] {
            // The environment is built again when the move is asked for, and its log lines go to
            // the flight recorder as launch entries.
            auto moving = MoveToApplications::Environment::current(QString::fromStdString(context.appID),
                                                                   QString::fromStdString(context.build));
            moving.log = [&context](const QString& line) {
                context.recorder.record(core::FlightKind::launch, line.toStdString());
            };
            MoveToApplications::move(moving);
        };
    }

    if (auto* updates = context.updates()) {
        // Only the update status is handed on, and only when an update area exists.
        s.updates = &updates->status();
    }
    if (auto* syncArea = context.sync()) {
        // makeStatus may return null, and then sync stays null.
        if (auto status = syncArea->makeStatus()) {
            m_adapters->sync = std::move(status);
            s.sync = m_adapters->sync.get();
        }
    }
    s.permissions = context.permissions();
    s.relaunch = [] { MoveToApplications::relaunchSelf(); };
    s.showLog = [&context] { context.showLog(); };
    // reveal wraps a single path in a list; both reveal and revealItems are made from the same
    // file manager.
    s.reveal = [reveal = revealWith(m_context.fileManager())](const QString& path) { reveal({path}); };
    s.revealItems = revealWith(m_context.fileManager());
    // Asks the backup manager on every call, so the list reflects the disk at that moment.
    s.backups = [&context] { return context.backups.backups(); };
    s.restoreBackup = [&context](const core::BackupManager::Backup& backup) { return context.restoreBackup(backup); };
    return s;
}

std::unique_ptr<Area> makeSettingsArea(SettingsContext context)
{
    return std::make_unique<SettingsWindowArea>(std::move(context));
}

} // namespace typlark::app
