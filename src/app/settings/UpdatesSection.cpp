// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/UpdatesSection.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/common/SettingsRow.h"
#include "app/common/SettingsSection.h"
#include "app/common/UpdateStatus.h"
#include "app/settings/SavedToast.h"
#include "core/SnippetStore.h"
#include "core/UpdateAvailability.h"
#include "ui/Button.h"
#include "ui/Deck.h"
#include "ui/DeckSelect.h"
#include "ui/DeckSwitch.h"
#include "ui/Palette.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

using Channel = core::UpdateSettings::Channel;

// Builds every row, the status block and the optional move offer, then ends with refresh() so the
// controls show the stored settings and the current status before the page is first seen; the
// switches are already connected by then, which is why refresh() blocks their signals.
UpdatesSection::UpdatesSection(SettingsServices& services, SavedToast& toast, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
    , m_toast(toast)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    m_updates = new SettingsSection(QStringLiteral("Updates"),
                                    QStringLiteral("The update check sends only the version number."), services.links,
                                    this);
    m_updates->setObjectName(QStringLiteral("updates"));

    auto* checks = new SettingsRow(QStringLiteral("Check for updates automatically"), QStringLiteral("Once a day."),
                                   false, services.links);
    m_checks = ui::brandSwitch(QStringLiteral("Check for updates automatically"));
    checks->addControl(m_checks);
    // Both switches pass reconfigure=true so the updater learns the new schedule at once; the
    // channel picker passes false and only saves.
    connect(m_checks, &QAbstractButton::toggled, this,
            [this](bool on) { edit([on](core::UpdateSettings& u) { u.automaticallyChecks = on; }, true); });
    m_updates->addLine(checks);

    // Kept as a member because refresh() rewrites its detail line whenever automatic checks are
    // turned on or off.
    m_downloadsRow = new SettingsRow(QStringLiteral("Download automatically"), std::nullopt, false, services.links);
    m_downloads = ui::brandSwitch(QStringLiteral("Download automatically"));
    m_downloadsRow->addControl(m_downloads);
    connect(m_downloads, &QAbstractButton::toggled, this,
            [this](bool on) { edit([on](core::UpdateSettings& u) { u.automaticallyDownloads = on; }, true); });
    m_updates->addLine(m_downloadsRow);

    auto* include = new SettingsRow(QStringLiteral("Include"), std::nullopt, false, services.links);
    // The initial value is an empty QVariant; refresh() then selects the stored channel by its raw
    // name, which uses the same strings as these option values.
    m_channel = new ui::DeckSelect(QVariant(),
                                   {{QStringLiteral("stable"), QStringLiteral("Released versions")},
                                    {QStringLiteral("beta"), QStringLiteral("Betas too")}},
                                   ui::Deck::actionWidth);
    include->addControl(m_channel);
    connect(m_channel, &ui::DeckSelect::selectionChanged, this, [this](const QVariant& value) {
        // The option value is parsed back into the channel enum; a string fromRaw cannot parse
        // yields no channel, and then nothing is saved and no toast appears.
        const auto channel = core::fromRaw<Channel>(value.toString().toStdString());
        if (channel) {
            edit([&](core::UpdateSettings& u) { u.channel = *channel; }, false);
        }
    });
    m_updates->addLine(include);

    // The status block puts three stacked lines on the left, taking the spare width with stretch
    // 1, and the Check Now, Release Notes and Install buttons on the right.
    auto* block = new QWidget;
    auto* blockRow = new QHBoxLayout(block);
    blockRow->setContentsMargins(0, 0, 0, 0);
    blockRow->setSpacing(16);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(3);
    // Only the status line wraps; the version and last-check captions below it are shown or hidden
    // by showStatus().
    m_status = new ui::TokenLabel(QString(), ui::Typo::body(), ui::Palette::ink, block);
    m_status->setWordWrap(true);
    m_running = new ui::TokenLabel(QString(), ui::Typo::caption(), ui::Palette::muted, block);
    m_lastCheck = new ui::TokenLabel(QString(), ui::Typo::caption(), ui::Palette::muted, block);
    lines->addWidget(m_status);
    lines->addWidget(m_running);
    lines->addWidget(m_lastCheck);
    blockRow->addLayout(lines, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_checkNow = new ui::Button(QStringLiteral("Check Now"), ui::SecondaryButtonStyle{ui::Deck::actionWidth}, block);
    m_notes = new ui::Button(QStringLiteral("Release Notes"), ui::LinkButtonStyle{true}, block);
    // Starts with no text; showStatus() sets it to "Install" plus the offered version whenever an
    // update is offered.
    m_install = new ui::Button(QString(), ui::ButtonStyles::primary, block);
    buttons->addWidget(m_checkNow);
    buttons->addWidget(m_notes);
    buttons->addWidget(m_install);
    blockRow->addLayout(buttons);
    m_updates->addLine(block);
    // showStatus() runs straight after asking for a check, so whatever state checkForUpdates()
    // leaves is shown at once, for example Check Now disabled while checking() is true.
    connect(m_checkNow, &QAbstractButton::clicked, this, [this] {
        if (m_services.updates) {
            m_services.updates->checkForUpdates();
        }
        showStatus();
    });
    // Does nothing unless there is both an update controller and a web opener, and the controller
    // has a release-notes URL.
    connect(m_notes, &QAbstractButton::clicked, this, [this] {
        if (!m_services.updates || !m_services.openWeb) {
            return;
        }
        if (const auto url = m_services.updates->releaseNotes()) {
            m_services.openWeb(*url);
        }
    });
    connect(m_install, &QAbstractButton::clicked, this, [this] {
        if (m_services.updates) {
            m_services.updates->install();
        }
    });

    m_note = new ui::TokenLabel(QString(), ui::Typo::small(), ui::Palette::muted);
    m_note->setWordWrap(true);
    m_updates->addLine(m_note);
    column->addWidget(m_updates);

    // The "This copy" section is built only when a location word is supplied, and that word is
    // spliced into the row's sentence between "Typlark is running " and ". Move it to Applications
    // so it can update."
    if (services.moveLocationWord) {
        auto* copy = new SettingsSection(QStringLiteral("This copy"), std::nullopt, services.links, this);
        copy->setObjectName(QStringLiteral("this-copy"));
        auto* move = new SettingsRow(QStringLiteral("Move Typlark to Applications (~/Applications)"),
                                     QStringLiteral("Typlark is running ") + *services.moveLocationWord
                                         + QStringLiteral(". Move it to Applications so it can update."),
                                     false, services.links);
        auto* button = new ui::Button(QStringLiteral("Move to Applications"), ui::ButtonStyles::primary);
        connect(button, &QAbstractButton::clicked, this, [this] {
            if (m_services.moveToApplications) {
                m_services.moveToApplications();
            }
        });
        move->addControl(button);
        copy->addLine(move);
        column->addWidget(copy);
    }

    // Without an update controller there is no subscription, so the status shown changes only
    // through refresh() and Check Now.
    if (services.updates) {
        // A subscription: the update controller may go before this page.
        m_statusObserver = services.updates->changed.subscribe([this] { showStatus(); });
    }
    refresh();
}

UpdatesSection::~UpdatesSection() = default;

// Every setting change takes this path: the store edits only the updates part of the settings, the
// saved toast shows, and refresh() re-reads the store so the controls show what was saved rather
// than what was clicked.
void UpdatesSection::edit(const std::function<void(core::UpdateSettings&)>& change, bool reconfigure)
{
    m_services.store->editSettings([&](core::Settings& s) { change(s.updates); });
    m_toast.show();
    refresh();
    // The values are read back from the store after the edit, not taken from the switch that
    // changed.
    if (reconfigure && m_services.updates) {
        // Downloads follow checks: off whenever checks are off, whatever is stored.
        const core::UpdateSettings& u = m_services.store->settings().updates;
        // With checks off and downloads stored on, this passes (false, false, 86400); with both
        // on, (true, true, 86400); the last argument is one day in seconds.
        m_services.updates->configureUpdater(u.automaticallyChecks, u.automaticallyChecks && u.automaticallyDownloads,
                                             dayInSeconds);
    }
}

// Public, so the owner can resync the section after settings change elsewhere.
void UpdatesSection::refresh()
{
    const core::UpdateSettings& u = m_services.store->settings().updates;
    {
        // Without the blocker, setChecked would emit toggled, which calls edit(): that saves
        // again, shows the toast and re-enters refresh().
        const QSignalBlocker quiet(m_checks);
        m_checks->setChecked(u.automaticallyChecks);
    }
    {
        const QSignalBlocker quiet(m_downloads);
        m_downloads->setChecked(u.automaticallyDownloads);
    }
    // The detail text follows automatic checks, matching showStatus(), which disables the
    // downloads switch while checks are off.
    m_downloadsRow->setDetail(u.automaticallyChecks
                                  ? QStringLiteral("Fetch the update and ask before installing it.")
                                  : QStringLiteral("Works while Check for updates automatically is on."));
    m_channel->setSelection(QString::fromUtf8(core::toRaw(u.channel)));
    showStatus();
}

// Everything is recomputed from the update controller on each call; with no controller, canUpdate,
// offered and checking are all false.
void UpdatesSection::showStatus()
{
    UpdateStatus* status = m_services.updates;
    const bool canUpdate = status && status->canUpdate();
    const bool offered = status && status->availability() == UpdateStatus::Availability::available;
    const bool checking = status && status->checking();
    if (!canUpdate) {
        // One sentence on how this copy is updated: nothing to check, and
        // no check ever made.
        m_status->setFullText(status ? status->whyNotUpdating() : QStringLiteral("This build does not update itself."));
    } else {
        m_status->setFullText(status->statusLine());
    }
    // The "You have" line is visible only while an update is offered, so the running version
    // appears next to the offer.
    m_running->setFullText(QStringLiteral("You have ")
                           + QString::fromStdString(core::displayVersion(m_services.version)) + u'.');
    m_running->setVisible(offered);
    // The last-check time comes from stored settings and the controller formats it; without a
    // controller the text reads "Never checked" but the line is hidden, since canUpdate is false.
    const auto& lastCheck = m_services.store->settings().updates.lastCheck;
    m_lastCheck->setFullText(status ? status->lastCheckLine(lastCheck) : QStringLiteral("Never checked"));
    m_lastCheck->setVisible(canUpdate);
    // Disabled during a running check, so a second check cannot be started from here until the
    // first ends.
    m_checkNow->setEnabled(canUpdate && !checking);
    // A copy that does not update itself has nothing for them to change.
    const bool automatic = m_services.store->settings().updates.automaticallyChecks;
    m_checks->setEnabled(canUpdate);
    // Automatic downloads need both an updatable copy and automatic checks switched on.
    m_downloads->setEnabled(canUpdate && automatic);
    m_channel->setEnabled(canUpdate);
    // status->releaseNotes() is reached only when offered and canUpdate are both true, and both
    // need status to be non-null, so the && order guards the dereference.
    m_notes->setVisible(offered && canUpdate && status->releaseNotes().has_value());
    m_install->setVisible(offered && canUpdate);
    // The label is rewritten only while an update is offered; otherwise the button is hidden and
    // keeps its previous text.
    if (offered) {
        m_install->setText(QStringLiteral("Install ")
                           + QString::fromStdString(core::displayVersion(status->offeredVersion().toStdString())));
    }
    // The text is always set, even to empty, so a note from an earlier status does not linger; the
    // whole line is hidden whenever there is no note.
    const std::optional<QString> note = status && canUpdate ? status->note() : std::nullopt;
    m_note->setFullText(note.value_or(QString()));
    m_updates->setLineVisible(m_note, note.has_value());
}

} // namespace typlark::app
