// SPDX-License-Identifier: GPL-3.0-or-later
#include "UpdateDriver.h"

#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <utility>

#include "UpdateSite.h"
#include "core/AtomicFile.h"
#include "core/FlightRecorder.h"

namespace typlark::app::updates {

namespace {

using Kind = UpdateStage::Kind;

// Builds a stage with an empty second field; failed stages in this file are built with
// UpdateStage::failed instead, which carries the explaining sentence.
UpdateStage stageOf(Kind kind)
{
    return UpdateStage{kind, {}};
}

// An empty string means the feed named no link, so it becomes nullopt rather than an empty
// QString, and the session sees no link at all.
std::optional<QString> optionalURL(const std::string& text)
{
    return text.empty() ? std::nullopt : std::optional<QString>(QString::fromStdString(text));
}

} // namespace

// m_session is built from m_context.version, which works only because m_context is declared before
// m_session and so has already been moved in. Calling wire() here gives the session working
// actions before any window exists.
UpdateDriver::UpdateDriver(UpdateDriverContext context, QObject* parent)
    : QObject(parent)
    , m_context(std::move(context))
    , m_session(m_context.version)
{
    wire();
}

UpdateDriver::~UpdateDriver() = default;

void UpdateDriver::record(const std::string& message)
{
    m_context.recorder.record(core::FlightKind::menu, message);
}

// The action is cleared before it runs, so a callback that re-enters the driver cannot fire the
// same action twice. An empty action does nothing.
void UpdateDriver::take(std::function<void()>& action)
{
    if (action) {
        auto taken = std::exchange(action, nullptr);
        taken();
    }
}

void UpdateDriver::wire()
{
    // Each action holds the driver weakly: a late click after it is gone does nothing.
    const QPointer<UpdateDriver> self(this);
    // The bodies are plain function pointers and cannot capture anything, so every piece of state
    // they touch is reached through the driver reference, which is only passed while the QPointer
    // still lives.
    auto guarded = [self](void (*body)(UpdateDriver&)) {
        return [self, body] {
            if (self) {
                body(*self);
            }
        };
    };
    m_session.onInstall = guarded([](UpdateDriver& d) { d.chooseInstall(); });
    // Later answers a pending found or ready reply with dismiss, and also acknowledges a pending
    // up-to-date or error step, because the same button can appear at either point.
    m_session.onLater = guarded([](UpdateDriver& d) {
        d.answer(UpdateChoice::dismiss, "later");
        take(d.m_acknowledge);
        d.closeStep();
    });
    // Skip answers only a pending reply; unlike Later, it leaves m_acknowledge in place.
    m_session.onSkip = guarded([](UpdateDriver& d) {
        d.answer(UpdateChoice::skip, "skip");
        d.closeStep();
    });
    // Cancel stops a check or download that is still running, then dismisses any reply still
    // waiting. Each callback is consumed, so a second Cancel has nothing left to call.
    m_session.onCancel = guarded([](UpdateDriver& d) {
        d.record("update choice: cancel");
        take(d.m_cancel);
        if (d.m_foundReply) {
            std::exchange(d.m_foundReply, nullptr)(UpdateChoice::dismiss);
        }
        d.closeStep();
    });
    m_session.onClose = guarded([](UpdateDriver& d) {
        take(d.m_acknowledge);
        d.closeStep();
    });
    // The finished cycle is acknowledged before retry (set by the controller) starts a new one.
    m_session.onRetry = guarded([](UpdateDriver& d) {
        take(d.m_acknowledge);
        d.retry();
    });
    m_session.onLearnMore = guarded([](UpdateDriver& d) {
        if (d.m_infoURL) {
            d.m_context.openURL(*d.m_infoURL);
        }
        d.answer(UpdateChoice::dismiss, "learn-more");
        d.closeStep();
    });
    // Announces the replaced handlers to whatever watches the session.
    m_session.actionsChanged();
}

// The window is made lazily on the first show. Without makeWindow nothing appears, but the step is
// still recorded.
void UpdateDriver::show()
{
    if (!m_window && m_context.makeWindow) {
        m_window = m_context.makeWindow(m_session);
    }
    if (m_window) {
        m_window->show();
    }
    record("update window: " + stageName(m_session.stage()));
}

// Clearing m_personAsked means a later update found quietly is declined again instead of shown.
void UpdateDriver::closeStep()
{
    if (m_window && m_window->isVisible()) {
        m_window->close();
    }
    m_personAsked = false;
}

// Clears everything learned about the previous offer. Stage and pending callbacks are left
// untouched; callers set those afterwards.
void UpdateDriver::resetForNewSession()
{
    m_installChosen = false;
    m_infoURL.reset();
    m_session.setOffered("");
    m_session.setCurrent(m_context.version);
    m_session.setReleased(std::nullopt);
    m_session.setReceived(0);
    m_session.setExpected(0);
    m_session.setExtraction(0);
    m_session.setNotesData(std::nullopt);
    m_session.setNotesEncoding(std::nullopt);
    m_session.setNotesBaseURL(std::nullopt);
    m_session.setNotesURL(std::nullopt);
    m_session.setNotesFailed(false);
    m_session.setInformational(false);
    m_session.setCritical(false);
}

// A null label skips the record. The reply is consumed so that one found or ready question is
// answered at most once.
void UpdateDriver::answer(UpdateChoice choice, const char* label)
{
    if (label != nullptr) {
        record(std::string("update choice: ") + label);
    }
    if (m_foundReply) {
        std::exchange(m_foundReply, nullptr)(choice);
    }
}

// If the archive is already downloaded (stage ready), the next stage is installing. Otherwise it
// is downloading, with progress zeroed. m_installChosen lets showReadyToInstall answer install
// later without asking again.
void UpdateDriver::chooseInstall()
{
    m_installChosen = true;
    if (m_session.stage().kind == Kind::ready) {
        m_session.setStage(stageOf(Kind::installing));
    } else {
        m_session.setStage(stageOf(Kind::downloading));
        m_session.setReceived(0);
    }
    answer(UpdateChoice::install, "install");
}

// Only codes in the updater's own domain get a written sentence, some of them naming the update
// site's host. Every other error, including unlisted codes in that domain, shows its own
// description.
std::string UpdateDriver::explain(const UpdateError& error)
{
    const std::string host = updateSiteHost;
    if (error.domain == updaterErrorDomain) {
        switch (error.code) {
        case 1000:
        case 1002:
            return host
                + " did not answer with the list of versions. Check that this computer is online, then press Try "
                  "Again.";
        case 1003:
        case 1005:
            return "This copy is running from the disk image or Downloads, where it cannot replace itself. Move "
                   "Typlark to your Applications folder (~/Applications) and open it from there.";
        case 2000:
        case 2001:
            return "The download from " + host
                + " stopped partway. Check that this computer is online, then press Try Again.";
        case 3000:
        case 3001:
        case 3002:
            return "The download did not pass Typlark's signature check, so nothing was installed. Press Try Again "
                   "to download it fresh.";
        case 4000:
        case 4001:
        case 4005:
        case 4012:
            return "The system did not let Typlark replace itself. Make sure it is in your Applications folder "
                   "(~/Applications), then press Try Again.";
        default:
            break;
        }
    }
    return error.description;
}

// The offered version comes from the notes file name. For example, "Typlark-2.1.html" gives the
// complete base name "Typlark-2.1", and mid(8) drops the eight-character prefix to leave "2.1".
// Without that prefix, the running version is shown as offered.
void UpdateDriver::preview(const std::string& stage, const std::optional<QString>& notesFile)
{
    resetForNewSession();
    std::string offered = m_context.version;
    if (notesFile) {
        const QString name = QFileInfo(*notesFile).completeBaseName();
        if (name.startsWith(QStringLiteral("Typlark-"))) {
            offered = name.mid(8).toStdString();
        }
    }
    m_session.setOffered(offered);
    m_session.setReleased(m_context.clock.now());
    m_session.setNotesURL(
        QString::fromStdString(std::string(updateSiteBase) + "/release-notes/Typlark-" + offered + ".html"));
    if (notesFile) {
        // Reads at most 8 MiB. If the read fails, no notes data is set and the session keeps only
        // the notes URL built above.
        if (const auto notes = core::AtomicFile::readRegular(notesFile->toStdString(), 8 * 1024 * 1024)) {
            m_session.setNotesData(QByteArray::fromStdString(*notes));
            m_session.setNotesBaseURL(QUrl::fromLocalFile(QFileInfo(*notesFile).absoluteFilePath()).toString());
        }
    }
    if (stage == "checking") {
        m_session.setStage(stageOf(Kind::checking));
    } else if (stage == "downloading") {
        // Sample progress: 4,870,000 of 7,900,000 bytes, about 62 percent.
        m_session.setExpected(7'900'000);
        m_session.setReceived(4'870'000);
        m_session.setStage(stageOf(Kind::downloading));
    } else if (stage == "extracting") {
        m_session.setExtraction(0.4);
        m_session.setStage(stageOf(Kind::extracting));
    } else if (stage == "ready") {
        m_session.setStage(stageOf(Kind::ready));
    } else if (stage == "installing") {
        m_session.setStage(stageOf(Kind::installing));
    } else if (stage == "uptodate") {
        m_session.setStage(stageOf(Kind::upToDate));
    } else if (stage == "failed") {
        // Goes through explain, so the preview shows the same sentence a real failure with this
        // code would.
        m_session.setStage(UpdateStage::failed(explain(UpdateError{updaterErrorDomain, 2001, {}})));
    } else {
        // Any stage name not listed above previews the found stage.
        m_session.setStage(stageOf(Kind::found));
    }
    // Nothing reaches the updater from a preview.
    const QPointer<UpdateDriver> self(this);
    m_session.onInstall = [self] {
        if (self) {
            self->m_session.setStage(stageOf(Kind::downloading));
        }
    };
    m_session.onRetry = [self] {
        if (self) {
            self->m_session.setStage(stageOf(Kind::checking));
        }
    };
    const auto close = [self] {
        if (self) {
            self->closeStep();
        }
    };
    // The chained assignment gives all four actions their own copy of the same close lambda.
    m_session.onLater = m_session.onSkip = m_session.onCancel = m_session.onClose = close;
    m_session.actionsChanged();
    show();
}

// No prompt is shown: the answer is the stored automaticallyChecks setting, or true when no
// settings function was given.
void UpdateDriver::showPermissionRequest(std::function<void(bool)> reply)
{
    record("update permission: default");
    const bool automatic = m_context.settings ? m_context.settings().automaticallyChecks : true;
    if (reply) {
        reply(automatic);
    }
}

void UpdateDriver::showUserInitiatedCheck(std::function<void()> cancellation)
{
    // A real update gets the wired actions back after a preview replaced them.
    wire();
    resetForNewSession();
    // Marks this session as one a person waits on, so the later found, not-found and error steps
    // are shown rather than passed over.
    m_personAsked = true;
    m_cancel = std::move(cancellation);
    m_session.setStage(stageOf(Kind::checking));
    show();
}

void UpdateDriver::showUpdateFound(const UpdateItem& item, UpdateState state, std::function<void(UpdateChoice)> reply)
{
    m_cancel = nullptr;
    const bool downloaded = state.stage != UpdateState::Stage::notDownloaded;
    // Found without a person asking: declined, unless it was downloaded
    // already (automatic downloads), which is the moment to ask.
    if (!state.userInitiated && !downloaded) {
        record("update found quietly: " + item.displayVersion);
        if (reply) {
            reply(UpdateChoice::dismiss);
        }
        return;
    }
    // A check the person started has already wired and reset the session. A ready update found
    // without one (automatic download) needs both done here.
    if (!m_personAsked) {
        wire();
        resetForNewSession();
    }
    m_personAsked = true;
    m_foundReply = std::move(reply);
    m_session.setOffered(item.displayVersion);
    m_session.setReleased(item.date);
    m_session.setInformational(item.informational);
    m_session.setCritical(item.critical);
    m_infoURL = optionalURL(item.infoURL);
    // Prefers the full release notes link, falling back to the plain one. The feed description is
    // used as inline notes only when no release notes link exists.
    m_session.setNotesURL(
        optionalURL(item.fullReleaseNotesURL.empty() ? item.releaseNotesURL : item.fullReleaseNotesURL));
    if (item.releaseNotesURL.empty() && !item.description.empty()) {
        m_session.setNotesData(QByteArray::fromStdString(item.description));
    }
    m_session.setStage(stageOf(downloaded ? Kind::ready : Kind::found));
    show();
}

void UpdateDriver::showReleaseNotes(std::string data, std::optional<std::string> encoding, std::string address)
{
    m_session.setNotesData(QByteArray::fromStdString(data));
    m_session.setNotesEncoding(std::move(encoding));
    m_session.setNotesBaseURL(optionalURL(address));
    m_session.setNotesFailed(false);
}

void UpdateDriver::showReleaseNotesFailed(const UpdateError& error)
{
    m_session.setNotesFailed(true);
    record("update notes failed: " + std::to_string(error.code));
}

// Shown only to a person who asked. Otherwise the acknowledgement is called at once, so the
// updater's cycle ends without any window.
void UpdateDriver::showUpdateNotFound(const UpdateError&, std::function<void()> acknowledgement)
{
    m_cancel = nullptr;
    if (m_personAsked) {
        m_acknowledge = std::move(acknowledgement);
        m_session.setStage(stageOf(Kind::upToDate));
        show();
    } else if (acknowledgement) {
        acknowledgement();
    }
}

void UpdateDriver::showUpdaterError(const UpdateError& error, std::function<void()> acknowledgement)
{
    m_cancel = nullptr;
    // A pending found or ready question is dropped without an answer, because the cycle has
    // failed.
    m_foundReply = nullptr;
    record("update error: " + error.domain + " " + std::to_string(error.code));
    if (m_personAsked) {
        m_acknowledge = std::move(acknowledgement);
        m_session.setStage(UpdateStage::failed(explain(error)));
        show();
    } else if (acknowledgement) {
        acknowledgement();
    }
}

// The cancellation is kept so Cancel reaches the download. Received is reset so a retried download
// counts from zero.
void UpdateDriver::showDownloadStarted(std::function<void()> cancellation)
{
    m_cancel = std::move(cancellation);
    m_session.setStage(stageOf(Kind::downloading));
    m_session.setReceived(0);
}

void UpdateDriver::showDownloadExpectedLength(std::uint64_t length)
{
    m_session.setExpected(length);
}

// Each call reports only the bytes just received, so the calls are summed. For example, chunks of
// 1000, 1000 and 500 show 2500.
void UpdateDriver::showDownloadReceived(std::uint64_t length)
{
    m_session.setReceived(m_session.received() + length);
}

void UpdateDriver::showExtractionStarted()
{
    // Once extraction begins there is no download left for Cancel to stop.
    m_cancel = nullptr;
    m_session.setStage(stageOf(Kind::extracting));
    m_session.setExtraction(0);
    record("update downloaded: " + std::to_string(m_session.received()) + " bytes");
}

void UpdateDriver::showExtractionProgress(double fraction)
{
    m_session.setExtraction(fraction);
}

void UpdateDriver::showReadyToInstall(std::function<void(UpdateChoice)> reply)
{
    // The person already chose Install at the found stage, so the ready step is answered with
    // install straight away instead of asking a second time.
    if (m_installChosen) {
        m_session.setStage(stageOf(Kind::installing));
        if (reply) {
            reply(UpdateChoice::install);
        }
        return;
    }
    m_foundReply = std::move(reply);
    m_session.setStage(stageOf(Kind::ready));
    show();
}

// The retryTerminating callback is ignored; only the stage and the record change.
void UpdateDriver::showInstalling(bool applicationTerminated, std::function<void()>)
{
    m_session.setStage(stageOf(Kind::installing));
    record("update installing: " + m_session.offered() + ", terminated " + (applicationTerminated ? "true" : "false"));
}

// Acknowledges at once and closes, with nothing left for a person to answer.
void UpdateDriver::showInstalledAndRelaunched(bool relaunched, std::function<void()> acknowledgement)
{
    record(std::string("update installed, relaunched ") + (relaunched ? "true" : "false"));
    if (acknowledgement) {
        acknowledgement();
    }
    closeStep();
}

// Brings forward only a window that is already visible; it never opens one.
void UpdateDriver::showUpdateInFocus()
{
    if (m_window && m_window->isVisible()) {
        show();
    }
}

// Drops every pending callback without calling it, and clears the install choice so the next
// session starts without one.
void UpdateDriver::dismissUpdateInstallation()
{
    m_foundReply = nullptr;
    m_cancel = nullptr;
    m_acknowledge = nullptr;
    m_installChosen = false;
    closeStep();
}

} // namespace typlark::app::updates
