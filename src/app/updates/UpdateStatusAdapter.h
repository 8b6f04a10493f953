// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMetaObject>

#include "app/common/UpdateStatus.h"

namespace typlark::app::updates {

// Only declared here, because the adapter holds the controller by reference.
class UpdateController;

// The settings window's view of the update controller.
class UpdateStatusAdapter final : public UpdateStatus {
public:
    // The controller must outlive the adapter, which keeps only a reference to it.
    explicit UpdateStatusAdapter(UpdateController& controller);
    ~UpdateStatusAdapter() override;
    // Copies are deleted because each adapter owns one signal connection that its destructor
    // breaks.
    UpdateStatusAdapter(const UpdateStatusAdapter&) = delete;
    UpdateStatusAdapter& operator=(const UpdateStatusAdapter&) = delete;

    // Each override reads from or forwards to the controller, converting to Qt types where needed.
    Availability availability() const override;
    QString offeredVersion() const override;
    std::optional<QUrl> releaseNotes() const override;
    bool checking() const override;
    bool failed() const override;
    std::optional<QString> note() const override;
    bool canUpdate() const override;
    QString whyNotUpdating() const override;
    QString statusLine() const override;
    QString lastCheckLine(const std::optional<core::Date>& lastCheck) const override;
    void checkForUpdates() override;
    void install() override;
    bool configureUpdater(bool automaticChecks, bool automaticDownloads, int intervalSeconds) override;

private:
    UpdateController& m_controller;
    // The connection made in the constructor, kept so the destructor can break it.
    QMetaObject::Connection m_connection;
};

} // namespace typlark::app::updates
