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
    // Parts sit at the top; a stretch below takes what is left. (An aligned
    // layout would hand each section its plain size hint, cutting off the
    // lines a narrower column wraps onto.)
    m_column->addStretch(1);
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
    m_column->insertWidget(m_column->count() - 1, part);
}

void SettingsPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Texts measured before the page had its window's style and fonts
    // measure again now.
    relayout();
}

void SettingsPage::relayout()
{
    // Box layouts keep each child's height for a width; a line shown,
    // hidden or rebuilt deep inside a section does not always reach them,
    // and the section is then squeezed into its old height.
    for (QLayout* layout : findChildren<QLayout*>()) {
        layout->invalidate();
    }
    for (QWidget* child : findChildren<QWidget*>()) {
        child->updateGeometry();
    }
    m_column->invalidate();
    updateGeometry();
}

QWidget* SettingsPage::part(const QString& identity) const
{
    if (identity.isEmpty()) {
        return nullptr;
    }
    return findChild<QWidget*>(identity);
}

} // namespace typlark::app
