// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/SettingsPage.h"

#include <QVBoxLayout>

#include "core/SnippetStore.h"

namespace typlark::app {

SettingsPage::SettingsPage(SettingsServices& services, SavedToast& toast, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
    , m_toast(toast)
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(18);
    m_column->setAlignment(Qt::AlignTop);
    if (m_services.store) {
        m_storeObserver = m_services.store->changed.connect([this](core::StoreChange change) {
            if (change == core::StoreChange::settings) {
                refresh();
            }
        });
    }
}

SettingsPage::~SettingsPage()
{
    if (m_services.store) {
        m_services.store->changed.disconnect(m_storeObserver);
    }
}

void SettingsPage::addPart(QWidget* part)
{
    part->setParent(this);
    m_column->addWidget(part);
}

QWidget* SettingsPage::part(const QString& identity) const
{
    if (identity.isEmpty()) {
        return nullptr;
    }
    return findChild<QWidget*>(identity);
}

} // namespace typlark::app
