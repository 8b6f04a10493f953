// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "UpdateDriver.h"
#include "Updater.h"
#include "core/Scheduler.h"
#include "core/UpdateAvailability.h"

namespace typlark::core {
class FlightRecorder;
class SnippetStore;
} // namespace typlark::core

namespace typlark::app::updates {

// Facts about this copy that decide whether it can update itself.
struct UpdateFacts {
    std::optional<std::string> testFeedURL; // a test feed (UpdateTestSeam), which any copy may use
    std::optional<std::string> feedURL; // the feed built into this copy
    std::string bundlePath; // the running application folder or AppImage
    bool bundleWritable = false;
    bool packageManaged = false; // installed by the system's package manager

    bool canUpdate() const;
    // Why this copy does not update itself, in one sentence saying how it
    // is updated instead; none when it can.
    std::optional<std::string> whyNotUpdating() const;
    // The running process's own facts.
    static UpdateFacts current(std::optional<std::string> builtInFeed, std::optional<std::string> testFeed);
};

// Owns the updater: decides whether this copy can update itself, starts
// quiet checks and the interactive update, and publishes what it learns for
// the settings window and the tray menu.
class UpdateController : public QObject, public UpdaterDelegate {
    Q_OBJECT
public:
    struct Context {
        core::SnippetStore& store;
        core::FlightRecorder& recorder;
        core::Scheduler& scheduler;
        const core::Clock& clock;
        UpdateFacts facts;
        // Makes the updater that reports to this delegate and shows through this driver.
        std::function<std::unique_ptr<Updater>(UpdaterDelegate&, UpdateUserDriver&)> makeUpdater;
        UpdateDriverContext driver;
        // Remembers the open settings page across the relaunch.
        std::function<void()> rememberSettings = [] {};
    };

    explicit UpdateController(Context context, QObject* parent = nullptr);
    ~UpdateController() override;

    const std::optional<std::string>& note() const { return m_note; }
    bool checking() const { return m_checking; }
    const core::UpdateAvailability& availability() const { return m_availability; }
    bool failed() const { return m_failed; }
    bool canUpdate() const { return m_context.facts.canUpdate(); }
    std::optional<std::string> whyNotUpdating() const { return m_context.facts.whyNotUpdating(); }
    // The release notes of the offered version, when the feed names them.
    const std::string& offeredNotes() const { return m_offeredNotes; }
    // Hands the automatic-update settings to the updater; false before it exists.
    bool configureUpdater(bool automaticChecks, bool automaticDownloads, std::chrono::seconds interval);

    void start();
    // At quit: stops the updater's work (see Updater::stop).
    void stop();
    void checkForUpdates();
    void install();
    UpdateDriver& driver();

    // UpdaterDelegate
    std::optional<std::string> feedURL() override;
    void foundValidUpdate(const UpdateItem& item) override;
    void foundNoUpdate() override;
    void finishedUpdateCycle(const std::optional<UpdateError>& error) override;
    void willRelaunch() override;

signals:
    void changed();

private:
    Updater* updater();
    void markChecked();
    void setNote(std::optional<std::string> note);
    void setChecking(bool checking);
    void setAvailability(core::UpdateAvailability availability);
    void setFailed(bool failed);

    Context m_context;
    std::optional<std::string> m_note;
    bool m_checking = false;
    core::UpdateAvailability m_availability;
    bool m_failed = false;
    std::unique_ptr<UpdateDriver> m_driver;
    std::unique_ptr<Updater> m_updater;
    core::TaskHandle m_launchCheck;
    std::string m_offeredNotes;
};

} // namespace typlark::app::updates
