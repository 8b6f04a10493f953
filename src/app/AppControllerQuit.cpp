// SPDX-License-Identifier: GPL-3.0-or-later
// The tray state and the quit sequence.
#include "AppController.h"

#include "CompetitorWatcher.h"
#include "SecureInputMonitor.h"
#include "core/SnippetStore.h"
#include "menubar/StatusItemController.h"

#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

namespace typlark::app {

// Clears the out-parameter first so that a caller never sees a stale holder. Returns false when
// there is no monitor or it is disabled, and otherwise true with the monitor's holder name.
bool AppController::secureInputHeld(std::optional<std::string>& holder) const
{
    holder.reset();
    if (!m_secureInput || !m_secureInput->enabled()) {
        return false;
    }
    holder = m_secureInput->holderName();
    return true;
}

MenuBarState AppController::menuBarState() const
{
    std::optional<std::string> holder;
    const bool held = secureInputHeld(holder);
    // A missing holder name reaches MenuBarState::derive as an empty string.
    return MenuBarState::derive(permissionsSatisfied(), held, holder.value_or(std::string()), expansionEnabled());
}

void AppController::rememberSettingsPage()
{
    if (auto* settings = areaAs<SettingsArea>(AreaKind::settings)) {
        settings->rememberForUpdate();
    }
}

// The status item is updated only if it exists, but the state's word is always written to the
// diagnostic state and the change signal is always emitted.
void AppController::refreshMenuBarState()
{
    const MenuBarState state = menuBarState();
    if (m_statusItem) {
        m_statusItem->apply(state);
    }
    m_recorder->update(
        [word = std::string(state.word())](core::DiagnosticState& diagnostic) { diagnostic.menuBarState = word; });
    Q_EMIT menuBarStateChanged();
}

void AppController::saveNow()
{
    // Drafts first (the editor's edit still in its pause), then the flush.
    for (const auto& area : m_areas) {
        area->saveNow();
    }
    // A failed flush here is only recorded. Unlike willTerminate, nothing retries it or tells the
    // user.
    if (auto flushed = m_store->flush(); !flushed) {
        m_recorder->error("flush at session end", flushed.error());
    }
}

void AppController::willTerminate()
{
    // The flag makes repeated quit notifications run the sequence only once.
    if (m_terminated) {
        return;
    }
    m_terminated = true;
    // Sync stops first and the editor commits its draft before the flush:
    // the area table lists them in that order.
    for (const auto& area : m_areas) {
        area->quit();
    }
    // The monitors and expansion stop before the flush loop, so the final flush runs after they
    // are stopped.
    if (m_secureInput) {
        m_secureInput->stop();
    }
    if (m_competitor) {
        m_competitor->stop();
    }
    stopExpansion();

    // Retries the flush until it succeeds or the user declines. Each failure is recorded and
    // printed to stderr before the user is asked.
    for (;;) {
        auto flushed = m_store->flush();
        if (flushed) {
            break;
        }
        m_recorder->error("flush on quit", flushed.error());
        const QString sentence =
            QStringLiteral(
                "Typlark could not save your library before quitting: %1 Changes since the last save will be lost "
                "unless the save succeeds.")
                .arg(QString::fromStdString(flushed.error().message()));
        std::fprintf(stderr, "Typlark: %s\n", sentence.toUtf8().constData());
        bool again = false;
        if (m_options.tellUser) {
            // When the tellUser option is set, it replaces the dialog, and its return value
            // decides whether to retry.
            again = m_options.tellUser(sentence);
        } else {
            QMessageBox box(QMessageBox::Critical, QStringLiteral("Typlark"), sentence);
            QPushButton* retry = box.addButton(QStringLiteral("Try Again"), QMessageBox::AcceptRole);
            box.addButton(QStringLiteral("Quit Anyway"), QMessageBox::DestructiveRole);
            box.setDefaultButton(retry);
            box.exec();
            // Only a click on Try Again retries. Quit Anyway or closing the box ends the loop, and
            // the unsaved changes are lost.
            again = box.clickedButton() == static_cast<QAbstractButton*>(retry);
        }
        if (!again) {
            break;
        }
    }
    // This is recorded whether or not the last flush succeeded.
    record(core::FlightKind::quit, "Typlark quit");
    m_recorder->flushState();
}

} // namespace typlark::app
