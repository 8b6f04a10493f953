// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/Date.h"
#include "core/Result.h"

namespace typlark::app::updates {

// Error codes of the updater, as its user interface and the controller read
// them.
namespace UpdateCode {
inline constexpr int feedUnreachable = 1000;
inline constexpr int noUpdate = 1001;
inline constexpr int feedUnreadable = 1002;
inline constexpr int runningFromDiskImage = 1003;
inline constexpr int installationCancelled = 1004;
inline constexpr int runningTranslocated = 1005;
inline constexpr int downloadUnfinished = 2000;
inline constexpr int downloadFailed = 2001;
inline constexpr int signatureMissing = 3000;
inline constexpr int signatureInvalid = 3001;
inline constexpr int archiveInvalid = 3002;
inline constexpr int installFailed = 4000;
inline constexpr int installNotWritable = 4001;
inline constexpr int relaunchFailed = 4005;
inline constexpr int installRolledBack = 4012;
} // namespace UpdateCode

// The updater's own error domain; errors of other domains carry their own text.
inline constexpr const char* updaterErrorDomain = "TyplarkUpdater";

struct UpdateError {
    std::string domain = updaterErrorDomain;
    int code = 0;
    std::string description;
};

// One offered version, as the feed describes it.
struct UpdateItem {
    std::string version; // the build number compared against ours
    std::string displayVersion; // the version shown to people
    std::optional<core::Date> date;
    std::string archiveURL;
    std::uint64_t length = 0;
    std::string signature; // Base64 Ed25519 over the archive bytes
    std::string releaseNotesURL;
    std::string fullReleaseNotesURL;
    std::string infoURL;
    std::string description;
    bool informational = false;
    bool critical = false;
};

enum class UpdateChoice { install, skip, dismiss };

struct UpdateState {
    enum class Stage { notDownloaded, downloaded, installing };
    Stage stage = Stage::notDownloaded;
    bool userInitiated = false;
};

// What the updater shows while it works: the update driver implements it.
class UpdateUserDriver {
public:
    virtual ~UpdateUserDriver() = default;
    virtual void showPermissionRequest(std::function<void(bool automaticChecks)> reply) = 0;
    virtual void showUserInitiatedCheck(std::function<void()> cancellation) = 0;
    virtual void showUpdateFound(const UpdateItem& item, UpdateState state,
                                 std::function<void(UpdateChoice)> reply) = 0;
    virtual void showReleaseNotes(std::string data, std::optional<std::string> encoding, std::string address) = 0;
    virtual void showReleaseNotesFailed(const UpdateError& error) = 0;
    virtual void showUpdateNotFound(const UpdateError& error, std::function<void()> acknowledgement) = 0;
    virtual void showUpdaterError(const UpdateError& error, std::function<void()> acknowledgement) = 0;
    virtual void showDownloadStarted(std::function<void()> cancellation) = 0;
    virtual void showDownloadExpectedLength(std::uint64_t length) = 0;
    virtual void showDownloadReceived(std::uint64_t length) = 0;
    virtual void showExtractionStarted() = 0;
    virtual void showExtractionProgress(double fraction) = 0;
    virtual void showReadyToInstall(std::function<void(UpdateChoice)> reply) = 0;
    virtual void showInstalling(bool applicationTerminated, std::function<void()> retryTerminating) = 0;
    virtual void showInstalledAndRelaunched(bool relaunched, std::function<void()> acknowledgement) = 0;
    virtual void showUpdateInFocus() = 0;
    virtual void dismissUpdateInstallation() = 0;
};

// What the updater asks and reports to its owner: the update controller.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    virtual std::optional<std::string> feedURL() = 0;
    virtual void foundValidUpdate(const UpdateItem& item) = 0;
    virtual void foundNoUpdate() = 0;
    virtual void finishedUpdateCycle(const std::optional<UpdateError>& error) = 0;
    virtual void willRelaunch() = 0;
};

// Fetches the feed, compares versions, downloads, checks the signature,
// unpacks, installs and relaunches. Every callback runs on the GUI thread.
class Updater {
public:
    virtual ~Updater() = default;
    // Fails with the reason when it cannot run.
    virtual core::Result<void, std::string> start() = 0;
    // At quit: ends transfers under way and waits for the work behind them;
    // their reports are dropped and nothing starts again.
    virtual void stop() = 0;
    virtual void setAutomaticallyChecks(bool on) = 0;
    virtual void setAutomaticallyDownloads(bool on) = 0;
    virtual void setCheckInterval(std::chrono::seconds interval) = 0;
    // False while a check or an installation is under way.
    virtual bool canCheckForUpdates() const = 0;
    // Asks only whether there is a newer version; shows nothing.
    virtual void checkForUpdateInformation() = 0;
    // The interactive update, shown through the user driver.
    virtual void checkForUpdates() = 0;
};

} // namespace typlark::app::updates
