// SPDX-License-Identifier: GPL-3.0-or-later
#include "FeedUpdater.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "UpdateArchive.h"
#include "UpdateFeed.h"
#include "UpdateFetch.h"
#include "UpdateInstaller.h"

namespace typlark::app::updates {

namespace fs = std::filesystem;

namespace {

// Wraps a code and sentence in the updater's own error domain, the form every failure takes on its
// way to the delegate and driver.
UpdateError updaterError(int code, std::string description)
{
    return UpdateError{updaterErrorDomain, code, std::move(description)};
}

void removeTree(const std::string& path)
{
    // Errors are swallowed: a folder left behind does not change the outcome.
    std::error_code error;
    fs::remove_all(path, error);
}

} // namespace

// delegate and driver are held by reference and must outlive the updater.
FeedUpdater::FeedUpdater(Config config, UpdaterDelegate& delegate, UpdateUserDriver& driver)
    : m_config(std::move(config))
    , m_delegate(delegate)
    , m_driver(driver)
{
}

FeedUpdater::~FeedUpdater()
{
    // Stopping here means no worker job is still running when the members are destroyed.
    stop();
}

void FeedUpdater::stop()
{
    // m_stopped is never cleared, so start() refuses from then on. The cancel flag reaches any
    // fetch or unpack under way, and joinAll blocks until every worker job has returned; reports
    // those jobs post afterwards are dropped by post().
    m_stopped.store(true);
    m_cancel->store(true);
    m_started = false;
    m_nextCheck.cancel();
    m_workers.joinAll();
}

core::Result<void, std::string> FeedUpdater::start()
{
    if (m_stopped.load()) {
        return std::string("the updater has stopped");
    }
    // Without a key no signature could be checked, so the updater refuses to start.
    if (m_config.publicKey.empty()) {
        return std::string("this build carries no key to check updates with");
    }
    m_started = true;
    // The first automatic check comes one interval after start, not immediately.
    scheduleNextCheck();
    return {};
}

void FeedUpdater::setAutomaticallyChecks(bool on)
{
    // Before start() this only records the setting, since scheduleNextCheck does nothing until
    // started; setCheckInterval likewise restarts the countdown from now.
    m_automaticChecks = on;
    scheduleNextCheck();
}

void FeedUpdater::setCheckInterval(std::chrono::seconds interval)
{
    m_interval = interval;
    scheduleNextCheck();
}

void FeedUpdater::scheduleNextCheck()
{
    // Cancelling first keeps at most one check pending; setting the interval twice leaves only the
    // second timer.
    m_nextCheck.cancel();
    if (!m_started || !m_automaticChecks) {
        return;
    }
    m_nextCheck = m_config.scheduler.schedule(std::chrono::duration_cast<std::chrono::milliseconds>(m_interval),
                                              m_guard.wrap([this] {
                                                  // A tick during a running cycle is skipped rather
                                                  // than queued, but the next tick is still scheduled.
                                                  if (!m_busy) {
                                                      check(Mode::scheduled);
                                                  }
                                                  scheduleNextCheck();
                                              }));
}

void FeedUpdater::post(std::function<void()> task)
{
    // A report that arrives after stop() is dropped: quit is under way.
    m_config.scheduler.post(m_guard.wrap([this, task = std::move(task)] {
        if (!m_stopped.load()) {
            task();
        }
    }));
}

void FeedUpdater::runOnWorker(std::function<void()> job)
{
    m_workers.start(std::move(job));
}

void FeedUpdater::checkForUpdateInformation()
{
    check(Mode::information);
}

void FeedUpdater::checkForUpdates()
{
    check(Mode::interactive);
}

void FeedUpdater::check(Mode mode)
{
    // A request while a cycle runs, or after stop, is ignored without reporting anything to the
    // delegate.
    if (m_busy || m_stopped.load()) {
        return;
    }
    const std::optional<std::string> feed = m_delegate.feedURL();
    if (!feed) {
        // Ends the cycle without marking it busy and without showing anything.
        finish(updaterError(UpdateCode::feedUnreadable, "This build carries no update feed."));
        return;
    }
    m_busy = true;
    // The flag is reset for this cycle and shared by the check window's cancel and the fetch.
    m_cancel->store(false);
    if (mode == Mode::interactive) {
        const auto cancel = m_cancel;
        // The callback copies the shared flag, so it stays valid however long the driver keeps it.
        m_driver.showUserInitiatedCheck([cancel] { cancel->store(true); });
    }
    UpdateFetch::Options options;
    options.userAgent = "Typlark/" + m_config.version;
    // Feed limits: 8 MiB (8,388,608 bytes) and 60 s.
    options.maxBytes = 8 * 1024 * 1024;
    options.timeoutSeconds = 60;
    options.cancelled = m_cancel.get();
    runOnWorker([this, url = *feed, options, mode] {
        // Runs on a worker; everything after the fetch goes back through post() to the scheduler's
        // thread.
        UpdateFetch::Result fetched = UpdateFetch::get(url, options);
        post([this, fetched = std::move(fetched), mode] {
            // A cancelled check ends with installationCancelled and is never shown.
            if (!fetched && fetched.error().cancelled) {
                m_busy = false;
                finish(updaterError(UpdateCode::installationCancelled, "The update check was cancelled."));
                return;
            }
            // Failures are shown only for an interactive check; scheduled and information checks
            // only report them to the delegate.
            if (!fetched) {
                fail(updaterError(UpdateCode::feedUnreachable,
                                  "The update feed could not be read: " + fetched.error().sentence),
                     mode == Mode::interactive);
                return;
            }
            const auto items = UpdateFeed::parse(fetched->bytes);
            if (!items) {
                fail(updaterError(UpdateCode::feedUnreadable, "The update feed is not a list of versions."),
                     mode == Mode::interactive);
                return;
            }
            // An interactive check passes no skipped version, so a version the person skipped is
            // offered again when they ask.
            const std::string skipped = mode == Mode::interactive ? std::string() : m_config.skippedVersion();
            offer(mode, UpdateFeed::newestOffer(*items, m_config.runningBuild, skipped));
        });
    });
}

void FeedUpdater::offer(Mode mode, const std::optional<UpdateItem>& item)
{
    if (!item) {
        // The delegate receives noUpdate as the cycle's error even though nothing failed.
        m_delegate.foundNoUpdate();
        const UpdateError none = updaterError(UpdateCode::noUpdate, "You're up to date.");
        if (mode == Mode::interactive) {
            m_driver.showUpdateNotFound(none, [] {});
        }
        m_busy = false;
        finish(none);
        return;
    }
    m_delegate.foundValidUpdate(*item);
    // Information checks report the find and end the cycle without any window.
    if (mode == Mode::information) {
        m_busy = false;
        finish(std::nullopt);
        return;
    }
    if (mode == Mode::scheduled && m_automaticDownloads) {
        // Downloaded and checked without a window; the person is asked
        // only once it is ready to install.
        download(*item, true);
        return;
    }
    UpdateState state;
    state.userInitiated = mode == Mode::interactive;
    // Install keeps the cycle busy and moves on to the download; skip and dismiss end it.
    m_driver.showUpdateFound(*item, state, m_guard.wrap([this, item = *item](UpdateChoice choice) {
        switch (choice) {
        case UpdateChoice::install:
            download(item, false);
            return;
        case UpdateChoice::skip:
            m_config.skipVersion(item.version);
            break;
        case UpdateChoice::dismiss:
            break;
        }
        m_busy = false;
        finish(std::nullopt);
    }));
    // Release notes load alongside, only for an interactive check; they stop on quit through
    // m_stopped, not when the check is cancelled.
    if (mode == Mode::interactive && !item->releaseNotesURL.empty()) {
        UpdateFetch::Options options;
        options.userAgent = "Typlark/" + m_config.version;
        options.maxBytes = 4 * 1024 * 1024;
        options.timeoutSeconds = 30;
        options.cancelled = &m_stopped;
        runOnWorker([this, url = item->releaseNotesURL, options] {
            UpdateFetch::Result notes = UpdateFetch::get(url, options);
            post([this, notes = std::move(notes), url] {
                if (notes) {
                    std::optional<std::string> encoding;
                    // The encoding is everything after "charset=", e.g. "text/html; charset=utf-8"
                    // gives "utf-8".
                    if (const auto at = notes->contentType.find("charset="); at != std::string::npos) {
                        encoding = notes->contentType.substr(at + 8);
                    }
                    m_driver.showReleaseNotes(notes->bytes.toStdString(), encoding, url);
                } else {
                    m_driver.showReleaseNotesFailed(updaterError(UpdateCode::downloadFailed, notes.error().sentence));
                }
            });
        });
    }
}

void FeedUpdater::download(const UpdateItem& item, bool quiet)
{
    if (m_stopped.load()) {
        return;
    }
    m_busy = true;
    m_cancel->store(false);
    const auto cancel = m_cancel;
    if (!quiet) {
        m_driver.showDownloadStarted([cancel] { cancel->store(true); });
    }
    // Checked after the download window opened, so that window then shows the error.
    if (item.archiveURL.empty()) {
        fail(updaterError(UpdateCode::downloadFailed, "This version has no archive to download."), !quiet);
        return;
    }
    UpdateFetch::Options options;
    options.userAgent = "Typlark/" + m_config.version;
    options.cancelled = m_cancel.get();
    // Progress reports exist only for a shown download; each is posted to the scheduler's thread.
    if (!quiet) {
        options.expectedLength = [this](std::uint64_t length) {
            post([this, length] { m_driver.showDownloadExpectedLength(length); });
        };
        options.received = [this](std::uint64_t length) {
            post([this, length] { m_driver.showDownloadReceived(length); });
        };
    }
    // Computed before the worker starts, e.g. an installed "/opt/Typlark" gives "/opt".
    const std::string parent = fs::path(m_config.installedBundle).lexically_normal().parent_path().string();
    runOnWorker([this, item, options, parent, quiet, key = m_config.publicKey] {
        UpdateFetch::Result fetched = UpdateFetch::get(item.archiveURL, options);
        // A cancelled download ends with installationCancelled and closes the window if one was
        // shown.
        if (!fetched && fetched.error().cancelled) {
            post([this, quiet] {
                m_busy = false;
                if (!quiet) {
                    m_driver.dismissUpdateInstallation();
                }
                finish(updaterError(UpdateCode::installationCancelled, "The download was cancelled."));
            });
            return;
        }
        std::optional<UpdateError> error;
        if (!fetched) {
            error = updaterError(UpdateCode::downloadFailed, "The download failed: " + fetched.error().sentence);
        } else if (item.length > 0 && static_cast<std::uint64_t>(fetched->bytes.size()) != item.length) {
            error = updaterError(UpdateCode::downloadUnfinished, "The download stopped partway.");
        } else if (item.signature.empty()) {
            error = updaterError(UpdateCode::signatureMissing, "The update carries no signature.");
        } else if (!UpdateArchive::signatureValid(fetched->bytes, item.signature, key)) {
            error = updaterError(UpdateCode::signatureInvalid, "The update's signature does not match.");
        }
        if (error) {
            post([this, error = *error, quiet] { fail(error, !quiet); });
            return;
        }
        if (!quiet) {
            post([this] { m_driver.showExtractionStarted(); });
        }
        // Unpacked next to the installed folder so the swap is a rename on
        // one file system.
        std::string staging = parent + "/.Typlark.update-XXXXXX";
        core::Result<void, std::string> unpackedHere = std::string(
            "no room to unpack the update next to the installed copy");
        // mkdtemp replaces XXXXXX in staging in place; if it fails, staging is cleared and
        // unpackedHere keeps the "no room" error.
        if (::mkdtemp(staging.data()) == nullptr) {
            staging.clear();
        } else {
            unpackedHere = UpdateArchive::extract(
                fetched->bytes, staging,
                [this, quiet](double fraction) {
                    if (!quiet) {
                        post([this, fraction] { m_driver.showExtractionProgress(fraction); });
                    }
                },
                m_cancel.get());
        }
        if (m_stopped.load() && !staging.empty()) {
            // Quit came meanwhile: nobody will install it.
            removeTree(staging);
            return;
        }
        post([this, item, staging, unpackedHere, quiet] { unpacked(item, staging, unpackedHere, quiet); });
    });
}

void FeedUpdater::unpacked(const UpdateItem& item, const std::string& staging,
                           const core::Result<void, std::string>& unpackedHere, bool quiet)
{
    // The staging folder is removed if it was created, whatever went wrong.
    if (!unpackedHere) {
        if (!staging.empty()) {
            removeTree(staging);
        }
        fail(updaterError(UpdateCode::archiveInvalid, "The update could not be unpacked: " + unpackedHere.error()),
             !quiet);
        return;
    }
    // The answer may come after the updater is gone; then only the staging folder is removed and
    // no member is touched.
    auto answer = [this, alive = m_guard.token(), staging, version = item.version](UpdateChoice choice) {
        if (!alive) {
            removeTree(staging);
            return;
        }
        if (choice == UpdateChoice::install) {
            install(staging);
            return;
        }
        if (choice == UpdateChoice::skip) {
            m_config.skipVersion(version);
        }
        removeTree(staging);
        m_busy = false;
        finish(std::nullopt);
    };
    if (quiet) {
        // Found and downloaded without a person: now ask.
        UpdateState state;
        state.stage = UpdateState::Stage::downloaded;
        m_driver.showUpdateFound(item, state, std::move(answer));
    } else {
        m_driver.showReadyToInstall(std::move(answer));
    }
}

void FeedUpdater::install(const std::string& staging)
{
    m_driver.showInstalling(false, [] {});
    // An archive without an application is rejected before anything is swapped.
    const std::string application = UpdateInstaller::applicationIn(staging);
    if (application.empty()) {
        removeTree(staging);
        fail(updaterError(UpdateCode::archiveInvalid, "The update holds no Typlark application."), true);
        return;
    }
    // The delegate hears of the relaunch before the installed copy changes.
    m_delegate.willRelaunch();
    const auto swapped = UpdateInstaller::swap(m_config.installedBundle, application);
    // Staging is removed whether or not the swap succeeded.
    removeTree(staging);
    if (!swapped) {
        const UpdateInstaller::SwapError& failed = swapped.error();
        // A failed swap that restored the old copy gives installRolledBack with " The installed
        // copy was put back." appended; otherwise installFailed.
        fail(updaterError(failed.rolledBack ? UpdateCode::installRolledBack : UpdateCode::installFailed,
                          "The update could not be installed (" + failed.sentence + ")."
                              + (failed.rolledBack ? " The installed copy was put back." : "")),
             true);
        return;
    }
    if (m_config.trash) {
        // Receives the value swap returns, only when a trash hook is configured.
        m_config.trash(swapped.value());
    }
    const std::string executable = (fs::path(m_config.installedBundle) / "typlark").string();
    // Without a relaunch hook, relaunched is false.
    const bool relaunched = m_config.relaunch ? m_config.relaunch(executable) : false;
    // The cycle ends before the final window opens; quit is copied so that window's callback needs
    // nothing from the updater.
    m_busy = false;
    finish(std::nullopt);
    const auto quit = m_config.quit;
    m_driver.showInstalledAndRelaunched(relaunched, [quit] {
        if (quit) {
            quit();
        }
    });
}

void FeedUpdater::fail(const UpdateError& error, bool shown)
{
    // Every failure clears busy before reporting, so the next check can start.
    m_busy = false;
    if (shown) {
        m_driver.showUpdaterError(error, [] {});
    }
    finish(error);
}

void FeedUpdater::finish(const std::optional<UpdateError>& error)
{
    // Every cycle ends here; nullopt means it ended without error.
    m_delegate.finishedUpdateCycle(error);
}

} // namespace typlark::app::updates
