// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Updater.h"
#include "core/LifetimeGuard.h"
#include "core/Scheduler.h"
#include "core/WorkerThreads.h"

namespace typlark::app::updates {

// The updater of our own: reads the feed over HTTP(S), offers the newest
// build, downloads it, checks its Ed25519 signature before anything else
// looks inside, unpacks it next to the installed folder, swaps the two and
// starts the new copy once this one has ended. With automatic downloads a
// scheduled check that finds a build downloads, checks and unpacks it
// without a window, then asks before installing; without them it only
// reports what it found. Network work runs on worker threads the updater
// joins (stop(), or the destructor); every report reaches the driver and the
// delegate on the GUI thread through the scheduler.
class FeedUpdater final : public Updater {
public:
    struct Config {
        core::Scheduler& scheduler;
        std::string runningBuild;
        std::string version; // for the User-Agent
        std::string publicKey; // Base64 Ed25519 public key
        std::string installedBundle; // the application folder an update replaces
        std::function<bool(const std::string& executable)> relaunch;
        std::function<void(const std::string& path)> trash;
        std::function<void()> quit;
        std::function<std::string()> skippedVersion = [] { return std::string(); };
        std::function<void(const std::string&)> skipVersion = [](const std::string&) {};
    };

    FeedUpdater(Config config, UpdaterDelegate& delegate, UpdateUserDriver& driver);
    ~FeedUpdater() override;

    core::Result<void, std::string> start() override;
    void stop() override;
    void setAutomaticallyChecks(bool on) override;
    void setAutomaticallyDownloads(bool on) override { m_automaticDownloads = on; }
    void setCheckInterval(std::chrono::seconds interval) override;
    bool canCheckForUpdates() const override { return !m_busy; }
    void checkForUpdateInformation() override;
    void checkForUpdates() override;

private:
    enum class Mode { information, interactive, scheduled };

    void check(Mode mode);
    void offer(Mode mode, const std::optional<UpdateItem>& item);
    // Quiet: a scheduled check's automatic download, with no window until
    // the update is ready to install, and failures only reported.
    void download(const UpdateItem& item, bool quiet);
    void unpacked(const UpdateItem& item, const std::string& staging,
                  const core::Result<void, std::string>& unpackedHere, bool quiet);
    void install(const std::string& staging);
    void fail(const UpdateError& error, bool shown);
    void finish(const std::optional<UpdateError>& error);
    void runOnWorker(std::function<void()> job);
    void post(std::function<void()> task);
    void scheduleNextCheck();

    Config m_config;
    UpdaterDelegate& m_delegate;
    UpdateUserDriver& m_driver;
    std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
    // Set once by stop(): ends every transfer, the release notes' too.
    std::atomic<bool> m_stopped{false};
    bool m_busy = false;
    bool m_started = false;
    bool m_automaticChecks = false;
    bool m_automaticDownloads = false;
    std::chrono::seconds m_interval{86'400};
    core::TaskHandle m_nextCheck;
    // The workers wrap their reports in it too; the destructor joins the
    // workers before the guard goes.
    core::LifetimeGuard m_guard;
    core::WorkerThreads m_workers;
};

} // namespace typlark::app::updates
