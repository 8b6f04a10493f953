// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/PermissionsPane.h"

#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/common/SettingsSection.h"
#include "app/permissions/PermissionRows.h"
#include "app/permissions/PermissionState.h"
#include "app/settings/CompetitorBannerSlot.h"
#include "ui/Button.h"
#include "ui/Palette.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

// The banner comes first, then one section: a holder for the rows and a footer with Re-check and
// the count. The observer is registered before the first rebuild, so every later state change
// rebuilds the rows.
PermissionsPane::PermissionsPane(SettingsServices& services, SavedToast& toast, QWidget* parent)
    : SettingsPage(services, toast, parent)
{
    m_competitor = new CompetitorBannerSlot(services, this);
    m_competitor->onChange = [this] { relayout(); };
    addPart(m_competitor);
    m_competitor->setVisible(m_competitor->shown().has_value());

    m_section = new SettingsSection(QStringLiteral("Desktop permissions"),
                                    QStringLiteral("Each row updates on its own when the desktop allows it."),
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
}

// Removes the observer added in the constructor, so a state change can no longer rebuild rows on a
// deleted pane.
PermissionsPane::~PermissionsPane()
{
    if (services().permissions) {
        services().permissions->removeObserver(m_observer);
    }
}

void PermissionsPane::showEvent(QShowEvent* event)
{
    SettingsPage::showEvent(event);
    // Each time the page is shown (its tab chosen, the window opened on it;
    // not a window coming back from being minimised) the permissions are
    // read again, with a probe tap only after the user asked for keyboard
    // access, so merely opening the tab creates none.
    if (!event->spontaneous() && services().permissions) {
        PermissionState& state = *services().permissions;
        state.refresh(state.attempted().contains(PermissionState::Kind::inputMonitoring));
    }
}

// Always probes, unlike showEvent(), which probes only once keyboard access has been attempted.
void PermissionsPane::recheck()
{
    if (services().permissions) {
        services().permissions->refresh(true);
    }
}

// Each old widget is hidden and unparented at once, so it leaves the screen before its deferred
// deletion. A fresh PermissionRows is then built over the current state. Without a permissions
// service, a plain note takes its place and the count is emptied.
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

// Only the banner needs refreshing here; the rows follow the permissions observer.
void PermissionsPane::refresh()
{
    m_competitor->refresh();
}

// Gives the text the count label holds now, as rebuildRows() last set it.
QString PermissionsPane::countLine() const
{
    return m_count->fullText();
}

} // namespace typlark::app
