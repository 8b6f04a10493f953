// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "app/welcome/WelcomeState.h"
#include "app/windows/LinkedText.h"
#include "core/Signal.h"
#include "shortcuts/KeyCombo.h"

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace typlark::app {

class ShortcutConflictMonitor;

// What the welcome window reaches outside its state.
struct WelcomeHooks {
    InAppLinkHandler links;
    // Closes the welcome window (which marks the welcome as seen).
    std::function<void()> close;
    std::function<void()> newSnippet;
    std::function<void(const core::Uuid&)> showEditor;
    std::function<void()> showImport;
    // Runs from Applications or a build folder; otherwise where from
    // ("from Downloads") and the move into Applications.
    bool properPlace = true;
    QString locationWord;
    std::function<void()> moveToApplications;
    std::function<void()> quitCompetitor;
    std::function<void()> relaunch;
    // The Search Snippets shortcut and its conflicts; none without them.
    ShortcutConflictMonitor* shortcuts = nullptr;
    std::function<std::optional<shortcuts::KeyCombo>()> searchShortcut;
    // The row that shows the library folder.
    std::function<QWidget*(QWidget* parent)> makeLibraryRow;
    // The desktop shows a tray.
    bool trayAvailable = true;
};

// One step's pane inside the welcome view: rebuilt from the state when what
// it shows has changed.
class WelcomePaneView : public QWidget {
public:
    using QWidget::QWidget;
    virtual void refresh() = 0;
    // The control that takes the keyboard focus when the step shows; none
    // leaves it where it was.
    virtual QWidget* firstFocus() { return nullptr; }
};

// The welcome window's content: the dark rail with the brand and one chip
// per step, the current step's pane in a scrolling area, and the footer
// with the step count and the buttons that move on or end the welcome.
class WelcomeView : public QWidget {
public:
    static constexpr QSize size{720, 638};

    WelcomeView(WelcomeState& state, WelcomeHooks hooks, QWidget* parent = nullptr);
    ~WelcomeView() override;

    // Brings everything shown up to date (also called by the window's
    // re-check).
    void refresh();
    // Closes the welcome, then starts a new snippet in the editor.
    void makeFirstSnippet();

    enum class Chip { current, done, missing, ahead };
    static Chip chipStatus(const std::vector<WelcomePane>& panes, WelcomePane current, WelcomePane step,
                           bool permissionsSatisfied);
    // "✓", "!" or "•".
    static QString chipGlyph(Chip chip);

    struct FooterButton {
        QString text;
        bool primary = false;
        // Return triggers it.
        bool isDefault = false;
        bool operator==(const FooterButton&) const = default;
    };
    struct Footer {
        bool skipSetup = false;
        QString count;
        bool back = false;
        std::vector<FooterButton> forward;
    };
    static Footer footer(const std::vector<WelcomePane>& panes, WelcomePane current, bool permissionsSatisfied,
                         bool properPlace);

    WelcomePaneView* paneView() const { return m_pane; }

private:
    void scheduleRefresh();
    QWidget* buildRail();
    QWidget* buildFooter();
    WelcomePaneView* makePane(WelcomePane pane);

    WelcomeState& m_state;
    WelcomeHooks m_hooks;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_rail;
    QPointer<QWidget> m_footer;
    QScrollArea* m_scroll;
    WelcomePaneView* m_pane = nullptr;
    std::optional<WelcomePane> m_paneKind;
    QString m_chrome;
    bool m_refreshQueued = false;
    core::Subscription m_stateChanged;
    core::Subscription m_tryItChanged;
    core::Subscription m_storeChanged;
    core::Subscription m_shortcutsChanged;
    int m_permissionObserver = 0;
};

} // namespace typlark::app
