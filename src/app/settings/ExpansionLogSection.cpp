// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/ExpansionLogSection.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>

#include "app/common/SettingsRow.h"
#include "app/settings/SavedToast.h"
#include "core/FlightRecorder.h"
#include "core/SnippetStore.h"
#include "ui/Button.h"
#include "ui/DeckNumberField.h"
#include "ui/Palette.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

// Builds the retention row, the three action buttons and a note line that stays empty until
// answerClear() fills it.
ExpansionLogSection::ExpansionLogSection(SettingsServices& services, SavedToast& toast, QWidget* parent)
    : SettingsSection(QStringLiteral("Expansion Log"),
                      QStringLiteral("The log holds what expanded, where, how, and how long it took, by length only, "
                                     "never a word of what was expanded. Statistics reads it too."),
                      services.links, parent)
    , m_services(services)
    , m_toast(toast)
{
    setObjectName(QStringLiteral("log"));
    auto* keep = new SettingsRow(QStringLiteral("Keep it for"), QStringLiteral("0 keeps it forever."), false,
                                 services.links);
    // The field runs from 0 to longestKeep (3650) days and starts from the stored retention; 0 is
    // the keep-forever value named in the row's hint.
    m_keep = new ui::DeckNumberField(static_cast<int>(services.store->settings().logRetentionDays), 0, longestKeep,
                                     QStringLiteral("days"));
    keep->addControl(m_keep);
    // Each change is stored and the saved toast shown; no matcher rebuild follows, unlike the
    // expansion pane's write().
    connect(m_keep, &ui::DeckNumberField::valueChanged, this, [this](int days) {
        m_services.store->editSettings([days](core::Settings& s) { s.logRetentionDays = days; });
        m_toast.show();
    });
    addLine(keep);

    auto* actions = new QWidget;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* open = new ui::Button(QStringLiteral("Open Expansion Log"), ui::ButtonStyles::textLink, actions);
    connect(open, &QAbstractButton::clicked, this, [this] {
        // Without a showLog service the button does nothing.
        if (m_services.showLog) {
            m_services.showLog();
        }
    });
    auto* show = new ui::Button(QStringLiteral("Show in Files"), ui::ButtonStyles::secondary, actions);
    connect(show, &QAbstractButton::clicked, this, [this] {
        // Both the reveal service and the recorder are needed, since the path comes from the
        // recorder's log file.
        if (m_services.reveal && m_services.recorder) {
            m_services.reveal(QString::fromStdString(m_services.recorder->logFile().string()));
        }
    });
    auto* clear = new ui::Button(QStringLiteral("Clear the Log…"), ui::ButtonStyles::secondary, actions);
    connect(clear, &QAbstractButton::clicked, this, [this] { requestClear(); });
    row->addWidget(open);
    row->addWidget(show);
    row->addStretch(1);
    row->addWidget(clear);
    addLine(actions);

    m_note = new ui::TokenLabel(QString(), ui::Typo::caption(), ui::Palette::muted);
    m_note->setWordWrap(true);
    addLine(m_note);
    // Hidden until a clear has been answered.
    setLineVisible(m_note, false);
}

void ExpansionLogSection::refresh()
{
    // Puts the stored retention back into the field.
    m_keep->setValue(static_cast<int>(m_services.store->settings().logRetentionDays));
}

void ExpansionLogSection::requestClear()
{
    // m_confirm is a QPointer, so it drops to null once the box deletes itself on close; while a
    // box is still up, another click is ignored.
    if (m_confirm) {
        return;
    }
    m_confirm = new QMessageBox(QMessageBox::Warning, QStringLiteral("Clear the expansion log?"),
                                QStringLiteral("Clear the expansion log?"), QMessageBox::NoButton, window());
    m_confirm->setInformativeText(QStringLiteral("Statistics start over too. Every snippet is kept."));
    QPushButton* destroy = m_confirm->addButton(QStringLiteral("Clear the Log"), QMessageBox::DestructiveRole);
    m_confirm->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Window-modal and shown with open(), so the call returns at once and the answer arrives
    // through finished.
    m_confirm->setWindowModality(Qt::WindowModal);
    m_confirm->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_confirm, &QMessageBox::finished, this,
            [this, destroy] { answerClear(m_confirm && m_confirm->clickedButton() == destroy); });
    m_confirm->open();
}

void ExpansionLogSection::answerClear(bool clear)
{
    // m_confirm is nulled and the box disconnected from this before close(), so a finished signal
    // raised by closing cannot call answerClear() a second time when it is called directly.
    if (m_confirm) {
        QMessageBox* box = m_confirm;
        m_confirm = nullptr;
        box->disconnect(this);
        box->close();
    }
    if (!clear || !m_services.recorder) {
        return;
    }
    // On failure the recorder's error text is appended to the note; either way the text is also
    // kept in m_noteText for note().
    const auto cleared = m_services.recorder->clear();
    m_noteText = cleared ? QStringLiteral("The log is empty, and Statistics starts over.")
                         : QStringLiteral("The log could not be cleared: ") + QString::fromStdString(cleared.error());
    m_note->setFullText(*m_noteText);
    setLineVisible(m_note, true);
}

} // namespace typlark::app
