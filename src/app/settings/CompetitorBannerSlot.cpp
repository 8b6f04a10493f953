// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/CompetitorBannerSlot.h"

#include <QShowEvent>
#include <QVBoxLayout>

#include "app/permissions/PermissionRows.h"

namespace typlark::app {

CompetitorBannerSlot::CompetitorBannerSlot(SettingsServices& services, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
{
    setObjectName(QStringLiteral("competitor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (services.competitorChanged) {
        m_watch = services.competitorChanged->subscribe([this] { refresh(); });
    }
    setVisible(false);
    refresh();
}

void CompetitorBannerSlot::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Not on coming back from being minimised: nothing was drawn anew.
    if (!event->spontaneous()) {
        refresh();
    }
}

void CompetitorBannerSlot::refresh()
{
    const std::optional<QString> competitor = m_services.competitor ? m_services.competitor() : std::nullopt;
    if (competitor == m_shown) {
        return;
    }
    if (m_banner) {
        m_banner->hide();
        m_banner->deleteLater();
        m_banner = nullptr;
    }
    m_shown = competitor;
    if (competitor) {
        // Quitting it from the banner: the watcher looks again a second
        // later and the banner goes with its report.
        m_banner = new CompetitorBanner(*competitor, m_services.quitCompetitor, this);
        layout()->addWidget(m_banner);
    }
    setVisible(competitor.has_value());
    if (onChange) {
        onChange();
    }
}

} // namespace typlark::app
