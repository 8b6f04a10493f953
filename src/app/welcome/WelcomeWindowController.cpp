// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/welcome/WelcomeWindowController.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "app/permissions/PermissionState.h"
#include "ui/WindowMover.h"

namespace typlark::app {

// Sets a fixed size and adds an empty, margin-free layout, which the controller fills with the
// view.
WelcomeWindow::WelcomeWindow(QWidget* parent)
    : EscapableWindow(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Welcome to Typlark"));
    setObjectName(QStringLiteral("welcomeWindow"));
    setFixedSize(WelcomeView::size);
    ui::movesWindowFromBackground(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

// onClosed runs only when the base class left the close accepted. A refused close tells no one.
void WelcomeWindow::closeEvent(QCloseEvent* event)
{
    EscapableWindow::closeEvent(event);
    if (event->isAccepted() && onClosed) {
        onClosed();
    }
}

void WelcomeWindow::hideEvent(QHideEvent* event)
{
    EscapableWindow::hideEvent(event);
    // Hidden is not closed: quitting hides every window, and the welcome
    // must come back at its step next time.
    if (onHidden) {
        onHidden();
    }
}

void WelcomeWindow::keyPressEvent(QKeyEvent* event)
{
    // Only an unmodified Return or Enter is handled here. The first visible, enabled button marked
    // with "welcomeDefault" is clicked; any other key, or no such button, falls through to the
    // base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        // The footer's default button; the focused control had its chance.
        for (auto* button : findChildren<QAbstractButton*>()) {
            if (button->property("welcomeDefault").toBool() && button->isVisible() && button->isEnabled()) {
                button->click();
                event->accept();
                return;
            }
        }
    }
    EscapableWindow::keyPressEvent(event);
}

bool WelcomeWindowController::QuitWatch::eventFilter(QObject* watched, QEvent* event)
{
    // Returning false leaves the Quit event to be delivered as usual; the filter only records it.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
        m_quitting = true;
    }
    return false;
}

WelcomeWindowController::WelcomeWindowController(WelcomeState::Services services, WelcomeHooks hooks,
                                                 Dependencies dependencies)
    : m_deps(std::move(dependencies))
    , m_state(std::make_unique<WelcomeState>(std::move(services)))
    , m_window(std::make_unique<WelcomeWindow>())
{
    // The view's close goes through the window, so it reaches closed() the same way a close from
    // the desktop does.
    hooks.close = [this] { close(); };
    m_view = new WelcomeView(*m_state, std::move(hooks), m_window.get());
    m_window->layout()->addWidget(m_view);
    m_window->onClosed = [this] { closed(); };
    // Hiding only stops the re-check; it never marks the welcome as seen.
    m_window->onHidden = [this] { m_timer.stop(); };
    // Qt closes every window when the application quits: that close is not
    // the user's, and the welcome must come back at its step next time.
    m_quitWatch = std::make_unique<QuitWatch>(m_quitting);
    QCoreApplication::instance()->installEventFilter(m_quitWatch.get());
    m_timer.setInterval(static_cast<int>(recheckInterval.count()));
    QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
}

WelcomeWindowController::~WelcomeWindowController()
{
    m_timer.stop();
    if (m_window) {
        m_window->onClosed = nullptr;
        m_window->onHidden = nullptr;
    }
}

void WelcomeWindowController::show(std::optional<WelcomePane> pane)
{
    // Showing again clears any earlier quit, so a later close counts as the user's.
    m_quitting = false;
    // A window that is already visible keeps its state; only the step change below applies.
    if (!m_window->isVisible()) {
        m_state->refresh();
    }
    if (pane) {
        m_state->go(*pane);
    }
    m_view->refresh();
    if (m_deps.present) {
        m_deps.present(m_window.get());
    } else {
        m_window->show();
    }
    m_timer.start();
}

void WelcomeWindowController::close()
{
    m_window->close();
}

void WelcomeWindowController::closed()
{
    m_timer.stop();
    // A close caused by quitting leaves the welcome unseen, so it returns next launch.
    if (m_deps.markSeen && !m_quitting) {
        m_deps.markSeen();
    }
}

void WelcomeWindowController::tick()
{
    if (auto* permissions = m_state->permissions()) {
        // The input monitoring probe runs only after that permission has been attempted.
        permissions->refresh(permissions->attempted().contains(PermissionState::Kind::inputMonitoring));
    }
    if (m_state->services().recheckCompetitor) {
        m_state->services().recheckCompetitor();
    }
    // The autostart entry is read again only on the last step, where it is shown.
    if (m_state->pane() == WelcomePane::done) {
        m_state->refreshLoginItem();
    }
    m_view->refresh();
}

} // namespace typlark::app
