// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>

#include "app/menubar/MenuBarState.h"
#include "app/menubar/StatusMenuModel.h"
#include "core/DiagnosticState.h"
#include "core/LifetimeGuard.h"
#include "core/Scheduler.h"
#include "ui/Appearance.h"

class QSystemTrayIcon;

namespace typlark::app {

class StatusMenu;

// The tray mark and its menu. The mark shows the menu-bar state (tinted
// per state), optionally the snippet count, and dims briefly after an
// expansion. Clicking it pops up our own menu widget at the mark: tray
// hosts that export menus over D-Bus drop custom rows.
class StatusItemController : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        // Read at every rebuild of the menu.
        std::function<StatusMenuInputs()> inputs;
        std::function<void(StatusMenuAction)> perform;
        std::function<int()> snippetCount;
        std::function<bool()> showCount;
        std::function<ui::ThemeChoice()> theme;
        // Writes into the diagnostic state (the flight recorder's update).
        std::function<void(const std::function<void(core::DiagnosticState&)>&)> recordDiagnostics;
        // Told once when the desktop has no tray.
        std::function<void(const std::string&)> log;
        // The menu's opening and closing and the clicks on the mark it let
        // pass, for the flight log.
        std::function<void(const std::string&)> record;
        // Told once when the wait for a tray gives up: without a mark to
        // click, a window must show.
        std::function<void()> noTray;
    };

    StatusItemController(Dependencies dependencies, core::Scheduler& scheduler, QObject* parent = nullptr);
    ~StatusItemController() override;

    void apply(const MenuBarState& state);
    const MenuBarState& state() const { return m_state; }
    // Dims the mark for 0.2 s.
    void flash();
    bool flashing() const { return m_flashing; }
    void applyCount();
    void applyTheme();
    void recordFrame();
    // Opens the menu one second from now, as a click on the mark would.
    void openMenu();
    // Opens the menu now, below the mark (or at the cursor without a tray).
    void popUpMenu();
    void rebuildMenu();
    // The menu's light or dark: the theme chosen, else the desktop's.
    ui::Appearance menuAppearance() const;

    bool trayAvailable() const;
    bool menuIsOpen() const;
    // The time after a press off the menu closed it, in which a click on the
    // mark does not reopen it, has passed.
    bool reopenGuardOver() const { return !m_sinceClosed.isValid() || m_sinceClosed.elapsed() >= reopenGuardMs; }
    StatusMenu* menu() const;
    // The icon the mark shows now (tests look at it).
    QIcon currentIcon() const { return m_icon; }
    QString toolTip() const;
    // Where the mark sits on screen; empty without a tray.
    QRect trayGeometry() const;

    static constexpr std::chrono::milliseconds flashDuration{200};
    // How long a desktop may take to show its tray before the start-up
    // decides it has none and shows a window.
    static constexpr std::chrono::milliseconds noTrayAfter{3000};
    static constexpr std::chrono::milliseconds openMenuDelay{1000};

    // The mark of a state, tinted for the given appearance, with an optional count.
    static QIcon markIcon(const MenuBarState& state, ui::Appearance appearance, std::optional<int> count, bool dimmed);
    // The mark in the brand colour, for places that want the application's icon.
    static QIcon brandIcon();

private:
    void updateIcon();
    void checkTray();
    void record(const std::string& message) const;

    Dependencies m_deps;
    core::Scheduler& m_scheduler;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    std::unique_ptr<StatusMenu> m_menu;
    MenuBarState m_state;
    QIcon m_icon;
    bool m_flashing = false;
    core::TaskHandle m_flashTask;
    core::TaskHandle m_openTask;
    QElapsedTimer m_sinceClosed;
    static constexpr qint64 reopenGuardMs = 250;
    bool m_saidNoTray = false;
    int m_trayChecks = 0;
    core::TaskHandle m_trayCheckTask;
    core::LifetimeGuard m_guard;
};

} // namespace typlark::app
