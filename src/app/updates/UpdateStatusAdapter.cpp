// SPDX-License-Identifier: GPL-3.0-or-later
#include "UpdateStatusAdapter.h"

#include "UpdateController.h"
#include "UpdateNotesView.h"
#include "core/Date.h"

namespace typlark::app::updates {

UpdateStatusAdapter::UpdateStatusAdapter(UpdateController& controller)
    : m_controller(controller)
{
    // Forwards each controller change to this status's changed publisher. The controller is the
    // connection's context object, so the lambda runs in the controller's thread.
    m_connection = QObject::connect(&m_controller, &UpdateController::changed, &m_controller,
                                    [this] { changed.publish(); });
}

UpdateStatusAdapter::~UpdateStatusAdapter()
{
    // The connection is broken here because the controller, not the adapter, is its context, and
    // the lambda captures this.
    QObject::disconnect(m_connection);
}

UpdateStatus::Availability UpdateStatusAdapter::availability() const
{
    // The unknown kind leaves the switch and shares the final return with any value outside the
    // enum.
    switch (m_controller.availability().kind()) {
    case core::UpdateAvailability::Kind::available:
        return Availability::available;
    case core::UpdateAvailability::Kind::upToDate:
        return Availability::upToDate;
    case core::UpdateAvailability::Kind::unknown:
        break;
    }
    return Availability::unknown;
}

QString UpdateStatusAdapter::offeredVersion() const
{
    return QString::fromStdString(m_controller.availability().version());
}

std::optional<QUrl> UpdateStatusAdapter::releaseNotes() const
{
    // Only http and https notes addresses are offered. An empty address, or one with any other
    // scheme, gives no link.
    const QUrl url(QString::fromStdString(m_controller.offeredNotes()));
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        return std::nullopt;
    }
    return url;
}

bool UpdateStatusAdapter::checking() const
{
    return m_controller.checking();
}

bool UpdateStatusAdapter::failed() const
{
    return m_controller.failed();
}

std::optional<QString> UpdateStatusAdapter::note() const
{
    if (!m_controller.note()) {
        return std::nullopt;
    }
    return QString::fromStdString(*m_controller.note());
}

bool UpdateStatusAdapter::canUpdate() const
{
    return m_controller.canUpdate();
}

QString UpdateStatusAdapter::whyNotUpdating() const
{
    // An absent reason becomes an empty string.
    return QString::fromStdString(m_controller.whyNotUpdating().value_or(std::string()));
}

QString UpdateStatusAdapter::statusLine() const
{
    // The status wording depends on whether a check is running or has failed, and both are read
    // from the controller at call time.
    return QString::fromStdString(
        m_controller.availability().statusLine(m_controller.checking(), m_controller.failed()));
}

QString UpdateStatusAdapter::lastCheckLine(const std::optional<core::Date>& lastCheck) const
{
    // The given date is measured against today's date at call time, and the controller is not
    // consulted.
    return QString::fromStdString(core::UpdateAvailability::lastCheckLine(lastCheck, core::currentDate()));
}

void UpdateStatusAdapter::checkForUpdates()
{
    m_controller.checkForUpdates();
}

void UpdateStatusAdapter::install()
{
    m_controller.install();
}

bool UpdateStatusAdapter::configureUpdater(bool automaticChecks, bool automaticDownloads, int intervalSeconds)
{
    // The interval arrives as whole seconds and is wrapped in std::chrono::seconds for the
    // controller. Its answer passes through unchanged.
    return m_controller.configureUpdater(automaticChecks, automaticDownloads, std::chrono::seconds(intervalSeconds));
}

} // namespace typlark::app::updates
