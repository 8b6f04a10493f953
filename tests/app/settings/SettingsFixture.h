// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../core/StoreTempDir.h"
#include "EventLoopWait.h"
#include "app/common/AppCatalogue.h"
#include "app/common/SuggestionCapture.h"
#include "app/common/SyncStatus.h"
#include "app/common/UpdateStatus.h"
#include "app/settings/ProviderKeyStore.h"
#include "app/settings/SavedToast.h"
#include "app/settings/SettingsServices.h"
#include "app/settings/ShortcutSlot.h"
#include "core/FlightRecorder.h"
#include "core/ManualScheduler.h"
#include "core/SnippetStore.h"
#include "core/WorkerThreads.h"
#include "ui/Appearance.h"

namespace typlark::test {

// A fake update status whose every answer comes from a public field the test sets. checkForUpdates
// and install only count calls, and configureUpdater appends each accepted configuration to
// `configured` so a test can compare the whole sequence.
class FakeUpdates : public app::UpdateStatus {
public:
    Availability state = Availability::unknown;
    QString version = QStringLiteral("2.1");
    std::optional<QUrl> notes = QUrl(QStringLiteral("https://typlark.example/notes/2.1.html"));
    bool isChecking = false;
    bool hasFailed = false;
    std::optional<QString> noteText;
    // `may` drives both canUpdate and whyNotUpdating: while it is false, whyNotUpdating returns
    // the refusal sentence, otherwise an empty string.
    bool may = true;
    bool hasUpdater = true;
    // These are call counters only; no other member reads or resets them.
    int checks = 0;
    int installs = 0;
    // One accepted configureUpdater call. The defaulted == compares all three fields, so a test
    // can EXPECT_EQ a whole vector of them.
    struct Config {
        bool checks, downloads;
        int interval;
        bool operator==(const Config&) const = default;
    };
    std::vector<Config> configured;

    Availability availability() const override { return state; }
    QString offeredVersion() const override { return version; }
    std::optional<QUrl> releaseNotes() const override { return notes; }
    bool checking() const override { return isChecking; }
    bool failed() const override { return hasFailed; }
    std::optional<QString> note() const override { return noteText; }
    bool canUpdate() const override { return may; }
    QString whyNotUpdating() const override
    {
        return may ? QString() : QStringLiteral("This copy is not in Applications, so it cannot update itself.");
    }
    // Checking wins over every availability. Available strips at most one leading 'v' and adds one
    // back, so "2.1" and "v2.1" both give "v2.1 is available.". Unknown falls out of the switch to
    // the failure or daily-check sentence, depending on hasFailed.
    QString statusLine() const override
    {
        if (isChecking) {
            return QStringLiteral("Checking…");
        }
        switch (state) {
        case Availability::available:
            return QStringLiteral("v") + (version.startsWith(u'v') ? version.mid(1) : version)
                + QStringLiteral(" is available.");
        case Availability::upToDate:
            return QStringLiteral("You're up to date.");
        case Availability::unknown:
            break;
        }
        return hasFailed ? QStringLiteral("The update server could not be reached.")
                         : QStringLiteral("Typlark checks once a day.");
    }
    // Only whether a date is present matters; its value is never read.
    QString lastCheckLine(const std::optional<core::Date>& last) const override
    {
        return last ? QStringLiteral("Last check: sometime") : QStringLiteral("Never checked");
    }
    // Every call counts. When updating is not allowed, it also stores the refusal sentence as the
    // note and publishes changed so subscribers re-read it. When allowed, nothing but the count
    // changes.
    void checkForUpdates() override
    {
        ++checks;
        if (!may) {
            noteText = whyNotUpdating();
            changed.publish();
        }
    }
    void install() override { ++installs; }
    // Without an updater, the call fails and nothing is recorded. Otherwise the three values are
    // appended in call order, and repeated identical calls are each kept.
    bool configureUpdater(bool c, bool d, int interval) override
    {
        if (!hasUpdater) {
            return false;
        }
        configured.push_back({c, d, interval});
        return true;
    }
};

// A fake suggestion capture whose count the test sets directly; store and recorder are optional
// links set by the fixture.
class FakeCapture : public app::SuggestionCapture {
public:
    std::int64_t count = 0;
    int applied = 0;
    const core::SnippetStore* store = nullptr;
    core::FlightRecorder* recorder = nullptr;
    // Counts each call. When a store is attached and its settings have suggestions turned off, the
    // captured count drops to zero and changed is published, so a pane reading captured() sees 0.
    void apply() override
    {
        ++applied;
        if (store && !store->settings().suggestions.enabled) {
            count = 0;
            changed.publish();
        }
    }
    std::int64_t captured() const override { return count; }
    // Clears the count, writes a menu-kind flight record when a recorder is attached, and
    // publishes changed whether or not anything was captured.
    void forget() override
    {
        count = 0;
        if (recorder) {
            recorder->record(core::FlightKind::menu, "suggestion capture cleared");
        }
        changed.publish();
    }
};

class FakeShortcut : public app::ShortcutSlot {
public:
    std::optional<QString> combo = QStringLiteral("Ctrl+Shift+Space");
    std::optional<QString> note;
    std::optional<QString> display() const override { return combo; }
    // A plain 140 by 28 widget owned by parent and named "recorder", so tests can find it by
    // object name.
    QWidget* makeRecorder(QWidget* parent) override
    {
        auto* w = new QWidget(parent);
        w->setObjectName(QStringLiteral("recorder"));
        w->setFixedSize(140, 28);
        return w;
    }
    std::optional<QString> autoPickNote() const override { return note; }
    QWidget* makeConflictRows(QWidget*) override { return nullptr; }
};

// name maps one id to a display name and echoes any other id back. pickRunning shows no chooser.
class FakeApps : public app::AppCatalogue {
public:
    std::string pick;
    QString name(const std::string& id) const override
    {
        return id == "org.gnome.gedit" ? QStringLiteral("Text Editor") : QString::fromStdString(id);
    }
    QIcon icon(const std::string&) const override { return {}; }
    // The callback runs before pickRunning returns, with whatever `pick` holds, even an empty id.
    void pickRunning(QWidget*, const std::vector<std::string>&, std::function<void(const std::string&)> choose) override
    {
        choose(pick);
    }
};

// Sync as the test sets it; every call is noted.
class FakeSync : public app::SyncStatus {
public:
    // Returned by state(); setMode overwrites it, and choose leaves it alone.
    State current;
    bool busy = false;
    bool couch = false;
    bool notReady = false;
    std::vector<Conflict> list;
    std::vector<std::string> calls;
    std::optional<QString> retireError;
    core::SnippetStore* store = nullptr;

    State state() const override { return current; }
    bool working() const override { return busy; }
    std::vector<Conflict> conflicts() const override { return list; }
    void refreshConflicts() override { calls.push_back("refresh"); }
    // Logs the raw mode and writes it into the attached store's settings. It then sets current to
    // a default State for off or to a starting State for any other mode, and publishes changed.
    void setMode(core::SyncSettings::Mode mode) override
    {
        calls.push_back("mode " + std::string(core::toRaw(mode)));
        if (store) {
            store->editSettings([mode](core::Settings& s) { s.sync.mode = mode; });
        }
        current = mode == core::SyncSettings::Mode::off ? State{} : State{Kind::starting, {}};
        changed.publish();
    }
    // Stores the folder path and switches the mode to folder in one settings edit, so readers see
    // both together; unlike setMode, it leaves current untouched.
    void choose(const std::filesystem::path& folder) override
    {
        calls.push_back("choose " + folder.string());
        if (store) {
            store->editSettings([&](core::Settings& s) {
                s.sync.folderPath = folder.string();
                s.sync.mode = core::SyncSettings::Mode::folder;
            });
        }
        changed.publish();
    }
    void syncNow() override { calls.push_back("now"); }
    // Only the conflict file's name is logged. When retireError is set, it is returned as the
    // failure; otherwise the call succeeds.
    core::Result<void, QString> retire(const Conflict& c) override
    {
        calls.push_back("retire " + c.file.filename().string());
        if (retireError) {
            return *retireError;
        }
        return {};
    }
    void useSetAside(const Conflict& c) override { calls.push_back("use " + c.file.filename().string()); }
    bool couchReady() const override { return couch; }
    bool notReadyNote() const override { return notReady; }
    QWidget* makeCouchForm(QWidget*) override { return nullptr; }
};

// A keyring in memory. `hold` makes every call wait until released.
class FakeKeys : public app::ProviderKeyStore {
public:
    // has and write first block in wait() while held, then take the mutex. stored and put skip the
    // hold, so a test can inspect or seed keys while keyring jobs are parked.
    bool has(core::AIRequest::Provider p) override
    {
        wait();
        std::lock_guard lock(m_mutex);
        return m_keys.contains(p);
    }
    core::Result<void, platform::KeychainError> write(core::AIRequest::Provider p, std::string_view key) override
    {
        wait();
        std::lock_guard lock(m_mutex);
        if (failWrites) {
            return platform::KeychainError{platform::KeychainError::Code::noSecretService, {}};
        }
        if (key.empty()) {
            m_keys.erase(p);
        } else {
            m_keys[p] = std::string(key);
        }
        return {};
    }
    std::optional<std::string> stored(core::AIRequest::Provider p)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_keys.find(p);
        return it == m_keys.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    void put(core::AIRequest::Provider p, std::string key)
    {
        std::lock_guard lock(m_mutex);
        m_keys[p] = std::move(key);
    }
    // hold only takes effect for calls that reach wait() afterwards; a call already past wait()
    // finishes normally.
    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    // The flag is cleared under the lock and the waiters are woken after it is released, so woken
    // threads do not immediately block on a mutex still held here.
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_held = false;
        }
        m_wake.notify_all();
    }
    // Atomic because the test thread sets it without the mutex while background jobs may be
    // reading it inside write.
    std::atomic<bool> failWrites = false;

private:
    // The predicate form rechecks m_held after every wake-up. A spurious wake keeps waiting, and a
    // release that came before the wait does not block at all.
    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [this] { return !m_held; });
    }
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_held = false;
    // One key per provider at most; put and write replace it.
    std::map<core::AIRequest::Provider, std::string> m_keys;
};

// A temporary library with fakes behind every service.
struct SettingsFixture {
    // Members are built in declaration order and destroyed in reverse. The store's layout lives
    // under dir, the scheduler needs the clock, and the store, recorder and toast all take members
    // declared before them.
    TempDir dir;
    core::ManualClock clock;
    // Scheduled work runs only when a test advances this scheduler or calls runPending, so timed
    // effects happen at exact, repeatable moments.
    core::ManualScheduler scheduler{clock};
    core::StoreLayout layout{dir.path() / "library"};
    // The store gets the manual scheduler and clock, so any delayed work it queues waits for the
    // test to move them.
    core::SnippetStore store{layout, std::chrono::milliseconds(500), scheduler, clock};
    core::FlightRecorder recorder{layout, 1'000'000, 2};
    app::SavedToast toast{scheduler};
    FakeUpdates updates;
    FakeCapture capture;
    FakeShortcut shortcut;
    FakeApps apps;
    FakeSync sync;
    // Held by shared_ptr because services.keys takes the same pointer; tests reach the fake
    // through this member.
    std::shared_ptr<FakeKeys> keys = std::make_shared<FakeKeys>();
    // These back the launch-at-login callbacks. A set refusal is returned as the error and leaves
    // login unchanged.
    bool login = false;
    std::optional<QString> loginRefusal;
    // played, opened and revealed keep each callback argument in order, while appearanceApplied
    // and logsShown count calls, so tests check effects without touching the desktop.
    std::vector<std::string> played;
    std::vector<QUrl> opened;
    std::vector<QString> revealed;
    int appearanceApplied = 0;
    int logsShown = 0;
    // Every pointer in services refers to a member of this fixture, so a pane built over it must
    // not outlive the fixture.
    app::SettingsServices services;
    // Answers posted from the keyring jobs run while a test waits with events.
    QTimer posted;
    // Last: the key rows' keyring jobs end before the rest goes.
    core::WorkerThreads background;

    SettingsFixture()
    {
        (void)store.load();
        // Linking the fakes to the real store makes their effects show up in the settings the
        // panes read.
        capture.store = &store;
        capture.recorder = &recorder;
        sync.store = &store;
        services.sync = &sync;
        services.store = &store;
        services.recorder = &recorder;
        services.scheduler = &scheduler;
        services.clock = &clock;
        services.version = "1.4";
        services.build = "212";
        services.openWeb = [this](const QUrl& url) { opened.push_back(url); };
        services.launchAtLogin = [this] { return login; };
        services.setLaunchAtLogin = [this](bool on) -> core::Result<void, QString> {
            if (loginRefusal) {
                return *loginRefusal;
            }
            login = on;
            return {};
        };
        services.setShowInDock = [this](bool on) {
            store.editSettings([on](core::Settings& s) { s.showInDock = on; });
            recorder.record(core::FlightKind::menu,
                            on ? "shown in the taskbar and the app switcher"
                               : "hidden from the taskbar and the app switcher");
        };
        services.applyAppearance = [this] { ++appearanceApplied; };
        services.soundNames = [] { return std::vector<std::string>{"bell", "complete", "message"}; };
        services.playSound = [this](const std::string& name) { played.push_back(name); };
        services.shortcut = &shortcut;
        services.suggestions = &capture;
        services.apps = &apps;
        services.keys = keys;
        // Jobs given to runInBackground run on real worker threads rather than inline, so a held
        // FakeKeys really parks them.
        services.runInBackground = [this](std::function<void()> job) { background.start(std::move(job)); };
        // Every 1 ms while events are processed, the timer runs whatever the scheduler has
        // pending. Work posted by background jobs therefore lands during event waits without the
        // clock being advanced.
        posted.callOnTimeout([this] { scheduler.runPending(); });
        posted.start(1);
        services.updates = &updates;
        services.showLog = [this] { ++logsShown; };
        services.reveal = [this](const QString& path) { revealed.push_back(path); };
    }

    // Returns the messages of every flight record of one kind, in the recorder's order, with an
    // empty string for an entry that has no "message".
    std::vector<std::string> events(core::FlightKind kind) const
    {
        std::vector<std::string> messages;
        for (const auto& entry : recorder.entries(std::set<core::FlightKind>{kind})) {
            messages.push_back(entry.value("message", std::string()));
        }
        return messages;
    }
};

// Makes the output folder if needed, then grabs the widget and writes <name>.png there; the save
// result is not checked.
inline void saveShot(QWidget& widget, const QString& name)
{
    QDir().mkpath(TYPLARK_TEST_OUTPUT);
    widget.grab().save(QStringLiteral(TYPLARK_TEST_OUTPUT "/") + name + QStringLiteral(".png"));
}

// Any appearance other than Light is named "dark".
inline QString appearanceName(ui::Appearance appearance)
{
    return appearance == ui::Appearance::Light ? QStringLiteral("light") : QStringLiteral("dark");
}

} // namespace typlark::test
