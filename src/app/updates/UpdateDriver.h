// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "UpdateSession.h"
#include "Updater.h"
#include "core/Clock.h"
#include "core/UpdateSettings.h"

namespace typlark::core {
class FlightRecorder;
}

namespace typlark::app::updates {

// The window that shows the session; the driver creates it on first use.
class UpdateWindowHost {
public:
    virtual ~UpdateWindowHost() = default;
    virtual void show() = 0;
    virtual bool isVisible() const = 0;
    virtual void close() = 0;
};

// What the driver needs of the running application.
struct UpdateDriverContext {
    core::FlightRecorder& recorder;
    const core::Clock& clock;
    std::string version;
    std::function<core::UpdateSettings()> settings;
    std::function<void(const QString& url)> openURL;
    std::function<std::unique_ptr<UpdateWindowHost>(UpdateSession&)> makeWindow;
};

// Keeps the one update session current as the updater reports each step,
// shows the window while a person waits for an answer, carries their choice
// back, and turns errors into plain sentences.
class UpdateDriver : public QObject, public UpdateUserDriver {
    Q_OBJECT
public:
    explicit UpdateDriver(UpdateDriverContext context, QObject* parent = nullptr);
    ~UpdateDriver() override;

    UpdateSession& session() { return m_session; }
    // Set by the controller: start the interactive update again.
    std::function<void()> retry = [] {};

    // Fills the session with sample values for a stage and shows it.
    void preview(const std::string& stage, const std::optional<QString>& notesFile);
    // The sentence of a failed stage.
    static std::string explain(const UpdateError& error);

    bool personAsked() const { return m_personAsked; }
    bool installChosen() const { return m_installChosen; }

    // UpdateUserDriver
    void showPermissionRequest(std::function<void(bool)> reply) override;
    void showUserInitiatedCheck(std::function<void()> cancellation) override;
    void showUpdateFound(const UpdateItem& item, UpdateState state, std::function<void(UpdateChoice)> reply) override;
    void showReleaseNotes(std::string data, std::optional<std::string> encoding, std::string address) override;
    void showReleaseNotesFailed(const UpdateError& error) override;
    void showUpdateNotFound(const UpdateError& error, std::function<void()> acknowledgement) override;
    void showUpdaterError(const UpdateError& error, std::function<void()> acknowledgement) override;
    void showDownloadStarted(std::function<void()> cancellation) override;
    void showDownloadExpectedLength(std::uint64_t length) override;
    void showDownloadReceived(std::uint64_t length) override;
    void showExtractionStarted() override;
    void showExtractionProgress(double fraction) override;
    void showReadyToInstall(std::function<void(UpdateChoice)> reply) override;
    void showInstalling(bool applicationTerminated, std::function<void()> retryTerminating) override;
    void showInstalledAndRelaunched(bool relaunched, std::function<void()> acknowledgement) override;
    void showUpdateInFocus() override;
    void dismissUpdateInstallation() override;

private:
    void wire();
    void show();
    void closeStep();
    void resetForNewSession();
    void chooseInstall();
    void answer(UpdateChoice choice, const char* label);
    void record(const std::string& message);
    static void take(std::function<void()>& action);

    UpdateDriverContext m_context;
    UpdateSession m_session;
    std::unique_ptr<UpdateWindowHost> m_window;
    std::function<void(UpdateChoice)> m_foundReply;
    std::function<void()> m_cancel;
    std::function<void()> m_acknowledge;
    std::optional<QString> m_infoURL;
    bool m_installChosen = false;
    bool m_personAsked = false;
};

} // namespace typlark::app::updates
