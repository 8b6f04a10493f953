// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUrl>

#include <optional>

#include "core/Date.h"
#include "core/Signal.h"

namespace typlark::app {

// What the Updates section needs of the update controller: its observable
// state, its two actions, and the automatic-update settings handed to its
// updater. The controller's adapter implements it.
class UpdateStatus {
public:
    virtual ~UpdateStatus() = default;

    // The check's answer.
    enum class Availability { unknown, upToDate, available };
    virtual Availability availability() const = 0;
    // The offered version as the feed gives it ("2.1" or "v2.1").
    virtual QString offeredVersion() const = 0;
    // The offered item's release notes (http or https only), if any.
    virtual std::optional<QUrl> releaseNotes() const = 0;
    virtual bool checking() const = 0;
    virtual bool failed() const = 0;
    virtual std::optional<QString> note() const = 0;
    // This copy may update itself.
    virtual bool canUpdate() const = 0;
    // When it may not: one sentence saying how it is updated instead.
    virtual QString whyNotUpdating() const = 0;
    // "Checking…", "v1.2 is available.", "You're up to date." …
    virtual QString statusLine() const = 0;
    // "Never checked", "Last check: Today, 9:41" …
    virtual QString lastCheckLine(const std::optional<core::Date>& lastCheck) const = 0;

    virtual void checkForUpdates() = 0;
    virtual void install() = 0;
    // Hands the automatic-update settings to the updater; false when there
    // is no updater yet (they apply when it is made).
    virtual bool configureUpdater(bool automaticChecks, bool automaticDownloads, int intervalSeconds) = 0;

    // Any of the above changed.
    core::Signal<> changed;
};

} // namespace typlark::app
