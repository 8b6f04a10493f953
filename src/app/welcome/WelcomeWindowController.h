// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/welcome/WelcomeState.h"
#include "app/welcome/WelcomeView.h"
#include "app/windows/EscapableWindow.h"

namespace typlark::app {

// The welcome window: the desktop's own decorations, a fixed 720 × 638,
// Escape closes it, Return presses the footer's default button.
class WelcomeWindow : public EscapableWindow {
public:
    explicit WelcomeWindow(QWidget* parent = nullptr);
    // Told every time the window is closed, however that happened.
    std::function<void()> onClosed;
    // Told when it hides, closed or not.
    std::function<void()> onHidden;

protected:
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// The one welcome window of the process and its state: shows it at a step,
// re-checks every 1.5 s while it is open (the permissions, with a probe
// once listening was attempted; the competing expander; the autostart
// entry on the last step), and marks the welcome as seen however it closes.
class WelcomeWindowController {
public:
    struct Dependencies {
        // Brings a window on screen through the window registry.
        std::function<void(QWidget*)> present;
        // Sets "hasSeenWelcome" the first time.
        std::function<void()> markSeen;
    };

    static constexpr std::chrono::milliseconds recheckInterval{1500};

    WelcomeWindowController(WelcomeState::Services services, WelcomeHooks hooks, Dependencies dependencies);
    ~WelcomeWindowController();
    WelcomeWindowController(const WelcomeWindowController&) = delete;
    WelcomeWindowController& operator=(const WelcomeWindowController&) = delete;

    // Refreshes the state when the window is not showing, goes to the step
    // when one is given, brings the window to the front and (re)starts the
    // re-check.
    void show(std::optional<WelcomePane> pane);
    void close();
    // One re-check, as the timer does it.
    void tick();
    bool isRechecking() const { return m_timer.isActive(); }

    WelcomeWindow& window() { return *m_window; }
    WelcomeState& state() { return *m_state; }
    WelcomeView& view() { return *m_view; }

private:
    // Notes that the application is quitting.
    class QuitWatch : public QObject {
    public:
        explicit QuitWatch(bool& quitting)
            : m_quitting(quitting)
        {
        }
        bool eventFilter(QObject* watched, QEvent* event) override;

    private:
        bool& m_quitting;
    };

    void closed();

    Dependencies m_deps;
    bool m_quitting = false;
    std::unique_ptr<QuitWatch> m_quitWatch;
    std::unique_ptr<WelcomeState> m_state;
    std::unique_ptr<WelcomeWindow> m_window;
    WelcomeView* m_view = nullptr;
    QTimer m_timer;
};

} // namespace typlark::app
