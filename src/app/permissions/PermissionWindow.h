// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>

#include "app/permissions/PermissionRows.h"
#include "app/windows/EscapableWindow.h"
#include "app/windows/LinkedText.h"

class QMenuBar;

class QAbstractButton;

namespace typlark::app {

// Guides the user through the two permissions expansion needs: one row per
// permission with its live status, a warning while another expander runs,
// a note on what changes once both are on, and a footer with Re-check, the
// count and Done (with Open Editor beside it once both are on). While open it re-reads the permissions every 1.5 s.
class PermissionWindow : public EscapableWindow {
    Q_OBJECT
public:
    struct Dependencies {
        // The other text expander running now, by name.
        std::function<std::optional<QString>()> competitor;
        std::function<void()> quitCompetitor;
        // Looks again whether another expander runs (each tick).
        std::function<void()> recheckCompetitor;
        // Key-cap markup of the keys that end an abbreviation ("[[Tab]]").
        std::function<QString()> fireKey;
        std::function<void()> relaunch;
        InAppLinkHandler inAppLinks;
        // The main menu bar (Quit and the rest, with their key equivalents).
        std::function<QMenuBar*(QWidget*)> makeMainMenu;
        // Opens the editor: offered once both permissions are on.
        std::function<void()> openEditor;
    };

    static constexpr std::chrono::milliseconds recheckInterval{1500};

    PermissionWindow(PermissionState& permissions, Dependencies dependencies, QWidget* parent = nullptr);
    ~PermissionWindow() override;

    // Starts (or restarts) the re-check timer; called each time the window is shown.
    void startRechecking();
    bool isRechecking() const { return m_timer.isActive(); }
    // One re-check, as the timer does it.
    void tick();
    // Rebuilds the content when anything it shows has changed.
    void refreshContent();

    static QString kickerText(const PermissionState& permissions);
    static QString titleText(const PermissionState& permissions);

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString signature() const;
    void build();

    PermissionState& m_permissions;
    Dependencies m_deps;
    QTimer m_timer;
    QPointer<QWidget> m_content;
    // The footer's default button: focused when the footer is built, and
    // the one Return presses.
    QPointer<QAbstractButton> m_default;
    QString m_shown;
    int m_observer = 0;
};

} // namespace typlark::app
