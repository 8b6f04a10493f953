// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Area.h"
#include "app/AreaContexts.h"
#include "app/DesktopParts.h"
#include "app/OpenRequest.h"
#include "app/menubar/MenuBarState.h"
#include "core/BackupManager.h"
#include "core/Clock.h"
#include "core/Date.h"
#include "core/FlightRecorder.h"
#include "core/Result.h"
#include "core/SampleLibrary.h"
#include "core/Scheduler.h"
#include "core/Signal.h"
#include "core/StoreError.h"
#include "core/StoreLayout.h"
#include "core/Uuid.h"

class QMenuBar;
class QSettings;
class QWidget;

namespace typlark::core {
class SnippetStore;
}

namespace typlark::ui {
class AppearanceMonitor;
}

namespace typlark::platform {
class ActiveApp;
class ColorSchemeSource;
class FileManager;
class FocusedElementSource;
class Keychain;
class LoginItem;
class PermissionProbe;
class ProcessDirectory;
class ProcessList;
class SecureInputSource;
class TextEditorLauncher;
class UrlOpener;
} // namespace typlark::platform

namespace typlark::app {

namespace ExternalLinks {
class Installed;
}
class BenchProgressWindow;
class LatencyBenchRun;
class WindowRegistry;
class DesktopExpansion;
class ExpansionController;
class AIClient;
class AppCatalogue;
class ScriptRunner;
class CompetitorWatcher;
class FillInFormPresenter;
class ProviderKeys;
class SecureInputMonitor;
class PermissionState;
class PermissionWindow;
class StatusItemController;
enum class StatusMenuAction;
struct StatusMenuInputs;

// The settings page a word names ("Sync", "settings:sync" …): lower-cased and
// reduced to its letters; "update" and "updates" name the about page.
std::optional<std::string> settingsPageNamed(std::string_view word);
// The welcome pane (0 welcome … 4 done) a word names: its name or its number
// counted from 1.
std::optional<int> welcomePaneNamed(std::string_view word);

// The hub of the running application: owns every long-lived object, starts
// them in a fixed order, answers open requests and links, and stops them on
// quit. One per process, on the GUI thread. Split by concern over
// AppController*.cpp.
class AppController : public QObject {
    Q_OBJECT
public:
    // What the controller takes from outside; tests replace any of it.
    struct Options {
        // The process environment when empty.
        core::StoreLayout::Environment environment;
        // A Qt scheduler and the system clock when null; borrowed otherwise.
        core::Scheduler* scheduler = nullptr;
        const core::Clock* clock = nullptr;
        // The user defaults ("ShowInDock" and friends); the standard
        // QSettings when empty, else this INI file.
        QString defaultsFile;
        // Where the XDG autostart entry goes; ~/.config/autostart (or
        // $XDG_CONFIG_HOME/autostart) when empty.
        QString autostartDirectory;
        // Starting at login; the XDG autostart entry in autostartDirectory
        // when empty.
        std::function<std::unique_ptr<platform::LoginItem>()> loginItem;
        // Tells the user something went wrong at a moment no window shows it
        // (a failed save at quit). Returns true when the user asks to try
        // again. A modal message box when empty.
        std::function<bool(const QString& sentence)> tellUser;
        // The user's full name for the sample snippets; from the password
        // database when empty.
        std::function<std::string()> userFullName;
        // Where the running copy is: true when it may register itself to
        // start at login. When empty: an installed copy or a build folder.
        std::function<bool()> runsFromProperPlace;
        // The desktop's permission answers; without one the controller
        // keeps no permission state and counts every permission as granted.
        std::function<std::unique_ptr<platform::PermissionProbe>()> permissionProbe;
        // Expansion on the X11 desktop (the keyboard listener and the
        // engines); off unless asked for, so tests leave the keyboard alone.
        bool expansion = false;
        // The areas, in quit order (the entry point hands over the area
        // table, makeAreas() of AreaTable.h); none when empty.
        std::function<std::vector<std::unique_ptr<Area>>(AppController&)> makeAreas;
        // The desktop services; the Linux ones for what is left empty.
        DesktopParts desktop;
    };

    // The library save debounce, flight-log cap and rotations kept.
    static constexpr std::chrono::milliseconds saveDebounce{500};
    static constexpr std::int64_t flightLogMaxBytes = 10'000'000;
    static constexpr std::int64_t flightLogRotations = 3;

    explicit AppController(core::StoreLayout layout);
    AppController(core::StoreLayout layout, Options options);
    ~AppController() override;
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    // "com.fernquist.typlark" (".dev" for development builds).
    static const std::string& appID();
    static const std::string& version();
    static const std::string& build();
    // The D-Bus names that count as a running copy, in order.
    static const std::array<std::string, 2>& runningCopyIDs();

    // -- Owned objects --------------------------------------------------------
    core::SnippetStore& store() { return *m_store; }
    const core::SnippetStore& store() const { return *m_store; }
    core::FlightRecorder& recorder() { return *m_recorder; }
    core::BackupManager& backups() { return *m_backups; }
    core::SampleLibrary& sampleLibrary() { return m_sampleLibrary; }
    core::Scheduler& scheduler() { return *m_scheduler; }
    const core::Clock& clock() const { return *m_clock; }
    QSettings& defaults() { return *m_defaults; }
    // Null before start().
    WindowRegistry* windows() { return m_windows.get(); }
    ui::AppearanceMonitor& appearance() { return *m_appearance; }
    // Makers of the desktop services, for the areas.
    const DesktopParts& desktop() const { return m_options.desktop; }
    // The one "Show in Files", made when first asked.
    platform::FileManager& fileManager();
    // Null without a permission probe, and before start().
    PermissionState* permissions() { return m_permissions.get(); }
    StatusItemController* statusItem() { return m_statusItem.get(); }
    // The main menu bar for a main window (Linux has no global menu bar).
    QMenuBar* makeMainMenu(QWidget* window);
    // Null when expansion is off for this run, and before start().
    ExpansionController* expansion();
    // Null before start().
    SecureInputMonitor* secureInput() { return m_secureInput.get(); }
    CompetitorWatcher* competitor() { return m_competitor.get(); }
    // Starting at login (the XDG autostart entry).
    platform::LoginItem& loginItem() { return *m_loginItem; }
    // The area of that kind; null when it is not built into this copy, and
    // before start().
    Area* area(AreaKind kind) const;
    AIClient* ai() { return m_ai.get(); }
    // Application names and icons by id, and the running-app picker; made
    // on first use.
    AppCatalogue& apps();
    ProviderKeys* providerKeys() { return m_providerKeys.get(); }

    // -- What the areas use (AppControllerContexts.cpp) -------------------------
    WindowPorts windowPorts();
    LibraryPorts libraryPorts();
    RecordWindowContext recordWindowContext();
    SuggestionsContext suggestionsContext();
    WelcomeContext welcomeContext();
    UpdatesContext updatesContext();
    SyncContext syncContext();
    PaletteContext paletteContext();
    EditorContext editorContext();
    ImportContext importContext();
    SettingsContext settingsContext();

    // -- Start-up (AppControllerStartup.cpp) -----------------------------------
    // The launch sequence; called once, when the event loop is about to run.
    void start();
    bool started() const { return m_started; }
    // Told the name of each start-up step as it begins (tests read the order).
    std::function<void(std::string_view step)> onStartStep;
    void applyAppearance();
    // Writes the window's number under the name in the diagnostic state.
    void registerWindow(const std::string& name, const QWidget* window);
    // Brings the window forward through the window registry (shows it when
    // there is none yet, as in tests).
    void present(QWidget* window);

    // -- Open requests and links (AppControllerOpen.cpp) -----------------------
    // A typlark:// or typlark-dev:// link, from the desktop or from text
    // inside the application.
    void handleURL(const QString& url);
    // A comma-separated list of open words. Words that act without the user
    // are honoured only from the environment or a forwarded request.
    void handleOpenRequest(const std::optional<std::string>& request, OpenSource source = OpenSource::Environment);
    // The desktop started the application again: the editor.
    void reopen();

    // -- Window openers (AppControllerWindows.cpp) ----------------------------
    // Virtual so a test controller can see which opener a request reached.
    virtual void showWelcome(std::optional<int> pane);
    virtual void showPermissions();
    // tab: a settings page word, resolved by the settings window.
    virtual void showSettings(const std::optional<std::string>& tab, bool guide,
                              const std::optional<std::string>& section);
    virtual void showEditor(const std::optional<core::Uuid>& selecting);
    virtual void showConflicts();
    virtual void showLog();
    virtual void showStatistics();
    virtual void showSuggestions();
    virtual void showImport();
    virtual void showExport();
    virtual void showFindReplace();
    virtual void showPalette();
    virtual void openMenu();
    virtual void installUpdate();
    virtual void previewUpdate(const std::string& stage, const std::optional<std::string>& notesFile);
    virtual void newSnippet();
    void markWelcomeSeen();
    // strategy: "AXReplace", "KeyEvents" or "Pasteboard"; none measures all.
    virtual void runLatencyBench(const std::optional<std::string>& strategy);

    // -- Library state actions (AppControllerActions.cpp) ----------------------
    // Replaces the library with the backup and brings every running part in
    // line. The caller shows a failure.
    core::Result<void, core::BackupError> restoreBackup(const core::BackupManager::Backup& backup);
    void updateStoreState();
    bool expansionEnabled() const;
    void setExpansionEnabled(bool value);
    bool showInDock() const;
    void setShowInDock(bool value);

    // -- Watchers (AppControllerWiring.cpp) ------------------------------------
    // One report of the permission state: each permission's display name
    // ("Input Monitoring") and status word ("granted"), in report order.
    struct PermissionReport {
        std::string name;
        std::string status;
    };
    void permissionEvent(const std::string& sentence);
    // Returns true when Accessibility became granted with this report.
    bool permissionsReported(const std::vector<PermissionReport>& statuses, const std::string& accessibilityName);
    void secureInputChanged(bool enabled, const std::optional<std::string>& holder, std::optional<std::int64_t> pid,
                            std::string_view method);
    void textExpanderChanged(bool running);
    // Published after each change of whether a competing expander runs
    // (views that show its banner follow it).
    core::Signal<> competitorChanged;
    // The name the process was last recorded under as the holder of secure
    // input, from the flight log.
    std::optional<std::string> nameFromHistory(std::int64_t pid) const;
    const std::map<std::string, std::string>& lastPermissionStatuses() const { return m_lastPermissionStatuses; }
    const std::optional<core::Date>& lastSecureInputStart() const { return m_lastSecureInputStart; }

    // -- Menu-bar state and quit (AppControllerQuit.cpp) -----------------------
    MenuBarState menuBarState() const;
    void refreshMenuBarState();
    // Before an update relaunches: the open settings page comes back after.
    void rememberSettingsPage();
    // Writes what is pending now (the session is ending); errors are recorded.
    void saveNow();
    // The quit sequence: stops the watchers, commits and flushes, records the
    // quit. A failed flush is recorded and the user is told (and may try
    // again) before it returns. Runs once.
    void willTerminate();

signals:
    void menuBarStateChanged();

private:
    void step(std::string_view name);
    // The one place that says an opener or a start-up step has nothing to
    // run in this copy.
    void notAvailable(std::string_view what);
    // The area of that kind as its opener interface, or null.
    template <typename Interface> Interface* areaAs(AreaKind kind) const
    {
        return dynamic_cast<Interface*>(area(kind));
    }
    void createAreas();
    // Runs the area's start-up step, or says it is not available.
    void startArea(AreaKind kind, std::string_view step, std::string_view missing);
    std::optional<std::string> env(std::string_view name) const;
    void record(core::FlightKind kind, std::string_view message, const core::FlightDetails& details = {});
    void runOpenCommand(const OpenCommand& command, OpenSource source);

    // Start-up steps.
    void loadStore();
    void takeDailyBackup();
    void defaultLaunchAtLogin();
    void wirePermissions();
    void wireSecureInput();
    void wireTextExpander();
    bool secureInputHeld(std::optional<std::string>& holder) const;
    bool permissionsSatisfied() const;
    // The permission window at start, once the accessibility bus has had a
    // moment to answer: on a fresh login it comes up just after Typlark, and
    // its first silence is no refusal.
    void showPermissionsOnceSettled(int checksLeft);
    void startExpansion();
    void stopExpansion();
    // After the library changed: triggers may have moved.
    void rebuildExpansionMatcher();
    void startStatusItem();
    StatusMenuInputs statusMenuInputs() const;
    void performStatusMenu(StatusMenuAction action);

    Options m_options;
    std::unique_ptr<core::Scheduler> m_ownScheduler;
    std::unique_ptr<core::Clock> m_ownClock;
    core::Scheduler* m_scheduler = nullptr;
    const core::Clock* m_clock = nullptr;
    core::TaskHandle m_permissionSettle;
    std::unique_ptr<QSettings> m_defaults;

    // The long-lived parts, in start order; they go in reverse, after the
    // areas.
    std::unique_ptr<core::SnippetStore> m_store;
    core::Subscription m_storeSaved;
    core::Subscription m_storeRemoved;
    std::unique_ptr<core::FlightRecorder> m_recorder;
    std::unique_ptr<core::BackupManager> m_backups;
    core::SampleLibrary m_sampleLibrary;
    std::unique_ptr<platform::ColorSchemeSource> m_colorScheme;
    std::unique_ptr<ui::AppearanceMonitor> m_appearance;
    std::unique_ptr<platform::FileManager> m_fileManager;
    std::unique_ptr<platform::UrlOpener> m_urlOpener;
    std::unique_ptr<ExternalLinks::Installed> m_externalLinks;
    std::unique_ptr<platform::LoginItem> m_loginItem;
    std::unique_ptr<WindowRegistry> m_windows;
    std::unique_ptr<platform::PermissionProbe> m_permissionProbe;
    std::unique_ptr<PermissionState> m_permissions;
    std::unique_ptr<PermissionWindow> m_permissionWindow;
    std::unique_ptr<StatusItemController> m_statusItem;
    // The one reader of the frontmost application, for the secure-input
    // monitor and the expansion controller.
    std::unique_ptr<platform::ActiveApp> m_activeApp;
    // The one accessibility focus reader, for the same two.
    std::unique_ptr<platform::FocusedElementSource> m_focusReader;
    std::unique_ptr<platform::ProcessDirectory> m_processes;
    std::unique_ptr<platform::SecureInputSource> m_secureInputSource;
    std::unique_ptr<SecureInputMonitor> m_secureInput;
    std::unique_ptr<platform::ProcessList> m_competitorProcesses;
    core::Subscription m_frontmostChanged;
    std::unique_ptr<CompetitorWatcher> m_competitor;
    std::unique_ptr<platform::Keychain> m_keychain;
    std::unique_ptr<ProviderKeys> m_providerKeys;
    std::unique_ptr<AIClient> m_ai;
    std::unique_ptr<AppCatalogue> m_apps;
    std::unique_ptr<ScriptRunner> m_scripts;
    std::unique_ptr<FillInFormPresenter> m_forms;
    // After everything it uses, so it goes first.
    std::unique_ptr<DesktopExpansion> m_expansion;
    // The areas use all of the above: they go before it, last made first.
    std::vector<std::unique_ptr<Area>> m_areas;
    // The latency bench runs on the expansion's platform objects: it goes
    // before them (AppControllerBench.cpp).
    std::unique_ptr<platform::TextEditorLauncher> m_editorLauncher;
    std::unique_ptr<LatencyBenchRun> m_bench;
    std::unique_ptr<BenchProgressWindow> m_benchWindow;

    std::map<std::string, std::string> m_lastPermissionStatuses;
    std::optional<core::Date> m_lastSecureInputStart;
    std::optional<std::string> m_lastSecureInputHolder;
    bool m_textExpanderRunning = false;
    std::string m_competitorName; // the last competitor seen running

    bool m_started = false;
    // The start-up steps run so far, for the flight log.
    std::vector<std::string> m_startSteps;
    bool m_terminated = false;
};

} // namespace typlark::app
