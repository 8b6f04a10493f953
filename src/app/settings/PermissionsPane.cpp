// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/PermissionsPane.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/permissions/PermissionRows.h"
#include "app/permissions/PermissionState.h"
#include "app/settings/SettingsSection.h"
#include "ui/Button.h"
#include "ui/Palette.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

PermissionsPane::PermissionsPane(SettingsServices& services, SavedToast& toast, QWidget* parent)
    : SettingsPage(services, toast, parent)
{
    m_banner = new QWidget(this);
    m_banner->setObjectName(QStringLiteral("competitor"));
    auto* bannerLayout = new QVBoxLayout(m_banner);
    bannerLayout->setContentsMargins(0, 0, 0, 0);
    addPart(m_banner);

    m_section = new SettingsSection(QStringLiteral("Desktop permissions"),
                                    QStringLiteral("Each row updates on its own when you flip its switch in Settings."),
                                    services.links, this);
    m_section->setObjectName(QStringLiteral("permissions"));
    m_rowsHolder = new QWidget;
    auto* rowsLayout = new QVBoxLayout(m_rowsHolder);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_section->addLine(m_rowsHolder);

    auto* footer = new QWidget;
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(0, 0, 0, 0);
    auto* again = new ui::Button(QStringLiteral("Re-check"), ui::ButtonStyles::secondary, footer);
    connect(again, &QAbstractButton::clicked, this, [this] { recheck(); });
    footerRow->addWidget(again);
    footerRow->addStretch(1);
    m_count = new ui::TokenLabel(QString(), ui::Typo::small(), ui::Palette::muted, footer);
    m_count->setObjectName(QStringLiteral("count"));
    footerRow->addWidget(m_count);
    m_section->addLine(footer);
    addPart(m_section);

    if (services.permissions) {
        m_observer = services.permissions->addObserver([this] { rebuildRows(); });
    }
    rebuildRows();
    refresh();
}

PermissionsPane::~PermissionsPane()
{
    if (services().permissions) {
        services().permissions->removeObserver(m_observer);
    }
}

void PermissionsPane::showEvent(QShowEvent* event)
{
    SettingsPage::showEvent(event);
    // Once per showing of the page: a probe tap only after the user asked
    // for keyboard access, so merely opening the tab creates none.
    if (!m_refreshed && services().permissions) {
        m_refreshed = true;
        PermissionState& state = *services().permissions;
        state.refresh(state.attempted().contains(PermissionState::Kind::inputMonitoring));
    }
}

void PermissionsPane::recheck()
{
    if (services().permissions) {
        services().permissions->refresh(true);
    }
}

void PermissionsPane::rebuildRows()
{
    QLayout* layout = m_rowsHolder->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    if (services().permissions) {
        PermissionRows::Actions actions;
        actions.relaunch = services().relaunch;
        layout->addWidget(new PermissionRows(*services().permissions, false, actions, m_rowsHolder));
        m_count->setFullText(QString::fromStdString(services().permissions->countLine()));
    } else {
        auto* none = new ui::TokenLabel(QStringLiteral("Permissions are not checked in this run."), ui::Typo::small(),
                                        ui::Palette::muted, m_rowsHolder);
        layout->addWidget(none);
        m_count->setFullText(QString());
    }
}

void PermissionsPane::refresh()
{
    // The banner follows whether another expander runs now.
    const std::optional<QString> competitor = services().competitor ? services().competitor() : std::nullopt;
    QLayout* layout = m_banner->layout();
    const bool shown = layout->count() > 0;
    if (competitor && !shown) {
        layout->addWidget(new CompetitorBanner(*competitor, services().quitCompetitor, m_banner));
    } else if (!competitor && shown) {
        while (QLayoutItem* item = layout->takeAt(0)) {
            if (QWidget* w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
    }
    m_banner->setVisible(competitor.has_value());
}

} // namespace typlark::app
