// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/SettingsWindow.h"

#include <QPointer>
#include <QVBoxLayout>

#include "app/settings/SettingsRoot.h"
#include "core/Scheduler.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/WindowMover.h"

namespace typlark::app {

SettingsWindow::SettingsWindow(SettingsServices services, PageRegistry pages, std::function<void(QWidget*)> present,
                               QWidget* parent)
    : EscapableWindow(parent, Qt::Window)
    , m_services(std::move(services))
    , m_state(*m_services.scheduler)
    , m_root(nullptr)
    , m_present(std::move(present))
{
    setWindowTitle(title);
    ui::movesWindowFromBackground(*this);
    setMinimumSize(minimumContentSize);
    setMaximumSize(maximumContentSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The root holds this window's state and services by reference, so both must outlive it.
    m_root = new SettingsRoot(m_state, m_services, std::move(pages), this);
    layout->addWidget(m_root);
    resize(defaultSize);
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::show(std::optional<SettingsTab> tab, bool guide, const std::optional<QString>& section)
{
    // An asked tab goes through shownTab, so a tab without a page lands on General. With no tab, a
    // visible window keeps its tab and a hidden one resets to General.
    if (tab) {
        m_state.setTab(m_root->shownTab(*tab));
    } else if (!isVisible()) {
        m_state.setTab(SettingsTab::general);
    }
    core::Scheduler& scheduler = *m_services.scheduler;
    // The delayed actions hold a QPointer, so if the window is deleted before a delay ends, that
    // action does nothing.
    QPointer<SettingsWindow> self(this);
    // Neither wait is cancelled by a later call: every call's actions run.
    if (section) {
        // The section is copied into the lambda, so the caller's optional need not outlive the 200
        // ms wait.
        scheduler.schedule(scrollDelay, [self, section] {
            if (self) {
                self->m_state.setScrollTarget(section);
            }
        });
    }
    if (guide) {
        scheduler.schedule(guideDelay, [self] {
            if (self) {
                self->m_state.setShowingHelp(true);
            }
        });
    }
    setWindowTitle(title);
    // With a present function, that function brings the window on screen; otherwise it is shown,
    // raised and activated directly.
    if (m_present) {
        m_present(this);
    } else {
        QWidget::show();
        raise();
        activateWindow();
    }
}

} // namespace typlark::app
