// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/settings/SettingsServices.h"
#include "core/Signal.h"

namespace typlark::app {

// The place of the competitor banner at the top of a page: it holds the
// banner while another text expander runs and follows the watcher, so the
// banner comes when one starts and goes as soon as it quits, the page open.
// Hidden (taking no room) while none runs. Drawn again (its window opened
// again on the page), it asks first whether the competitor it names still
// runs: one that quit while the window was closed is not shown.
class CompetitorBannerSlot : public QWidget {
public:
    explicit CompetitorBannerSlot(SettingsServices& services, QWidget* parent = nullptr);

    // Reads the watcher again.
    void refresh();
    // The competitor the banner names; none while it is not shown.
    const std::optional<QString>& shown() const { return m_shown; }

    // Called after the banner came or went, for the page to lay out again.
    std::function<void()> onChange;

protected:
    void showEvent(QShowEvent* event) override;

private:
    SettingsServices& m_services;
    std::optional<QString> m_shown;
    QWidget* m_banner = nullptr;
    core::Subscription m_watch;
};

} // namespace typlark::app
