// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settings/RestoreSheet.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/windows/SheetKeys.h"
#include "ui/Button.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/ScrollFade.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

namespace {

// One backup: its date, and its reason at the far end. The chosen one sits
// on the selection wash.
class BackupRow : public QAbstractButton {
public:
    // The object name is the backup's name(). The accessible name is the date, plus ", reason"
    // only when the reason label is not empty, and the button text repeats it.
    BackupRow(const RestoreSheet::Backup& backup, bool chosen, QWidget* parent)
        : QAbstractButton(parent)
        , m_chosen(chosen)
    {
        setObjectName(QString::fromStdString(backup.name()));
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 7, 10, 7);
        const QString date = RestoreSheet::dateText(backup.createdAt);
        const QString reason = RestoreSheet::reasonLabel(backup.reason);
        row->addWidget(new ui::TokenLabel(date, ui::Typo::body(), ui::Palette::ink, this));
        row->addStretch(1);
        row->addWidget(new ui::TokenLabel(reason, ui::Typo::caption(), ui::Palette::muted, this));
        setAccessibleName(reason.isEmpty() ? date : date + QStringLiteral(", ") + reason);
        setText(accessibleName());
    }

protected:
    // Only the chosen row paints anything, a rounded wash behind its labels; every other row
    // paints no background of its own.
    void paintEvent(QPaintEvent*) override
    {
        if (m_chosen) {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(ui::tokenColor(*this, ui::Palette::selection));
            p.drawRoundedRect(QRectF(rect()), 6, 6);
        }
    }

private:
    bool m_chosen;
};

} // namespace

// The sheet has a header, a fixed-height scrolling list, a hidden failure line, and Cancel and
// Restore. The backups are read once, through the hook, at the end of construction; without the
// hook the list is empty.
RestoreSheet::RestoreSheet(Hooks hooks, QWidget* parent)
    : QDialog(parent)
    , m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("restore-sheet"));
    setWindowTitle(QStringLiteral("Restore a Backup"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(460);
    // The settings window's palette (its appearance) reaches the sheet.
    setAttribute(Qt::WA_WindowPropagation);
    setAutoFillBackground(true);
    // Return presses only a focused button: replacing the library is never
    // the default.
    new SheetKeys(*this, [this] { reject(); }, {});

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);
    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    header->addWidget(new ui::TokenLabel(QStringLiteral("Restore a Backup"), ui::Typo::title(), ui::Palette::ink));
    auto* explain = new ui::TokenLabel(
        QStringLiteral("Your library is replaced by the one you choose. The library as it "
                       "is now is backed up first, so this can be undone from the same "
                       "list."),
        ui::Typo::small(), ui::Palette::muted);
    explain->setWordWrap(true);
    header->addWidget(explain);
    column->addLayout(header);

    auto* scroll = new QScrollArea(this);
    scroll->setFixedHeight(220);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* list = new QWidget;
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    // This stretch always stays as the last item. Rows are inserted before it, and rebuildRows()
    // removes everything but it.
    m_rows->addStretch(1);
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    new ui::ScrollFade(*scroll, ui::Palette::paper, 84);
    column->addWidget(scroll);

    m_failureText = new ui::TokenLabel(QString(), ui::Typo::small(), ui::Palette::danger);
    m_failureText->setObjectName(QStringLiteral("failure"));
    m_failureText->setWordWrap(true);
    m_failureText->hide();
    column->addWidget(m_failureText);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new ui::Button(QStringLiteral("Cancel"), ui::ButtonStyles::secondary, this);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    m_restore = new ui::Button(QStringLiteral("Restore…"), ui::ButtonStyles::primary, this);
    connect(m_restore, &QAbstractButton::clicked, this, [this] { requestRestore(); });
    buttons->addWidget(cancel);
    buttons->addWidget(m_restore);
    column->addLayout(buttons);

    // This read comes after m_restore and m_failureText exist, because rebuildRows() sets both.
    m_backups = m_hooks.backups ? m_hooks.backups() : std::vector<Backup>{};
    rebuildRows();
}

// Three known reasons get fixed labels. Any other reason has its hyphens turned into spaces, is
// lower-cased, and then has each word's first letter raised: "weekly-AUTO" becomes "Weekly Auto".
// An empty reason stays empty.
QString RestoreSheet::reasonLabel(const std::string& reason)
{
    if (reason == "daily") {
        return QStringLiteral("Daily");
    }
    if (reason == "before-import") {
        return QStringLiteral("Before an import");
    }
    if (reason == "before-restore") {
        return QStringLiteral("Before a restore");
    }
    // Each word capitalised, the rest of it lower case.
    QString out = QString::fromStdString(reason).replace(u'-', u' ').toLower();
    bool wordStart = true;
    for (QChar& c : out) {
        if (c.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            c = c.toUpper();
            wordStart = false;
        }
    }
    return out;
}

QString RestoreSheet::dateText(core::Date date)
{
    // The time point is turned into milliseconds since the epoch and shown in local time. The
    // locale writes the short weekday, month and day, then a comma and its short time format.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
    const QLocale locale;
    return locale.toString(local.date(), QStringLiteral("ddd, MMM d")) + QStringLiteral(", ")
        + locale.toString(local.time(), QLocale::ShortFormat);
}

// Everything but the trailing stretch is removed, and every row is built anew. A row counts as
// chosen when its directory, creation time and reason all equal the choice. Restore is enabled
// only once a backup is chosen, and the failure line shows only while a failure is kept.
void RestoreSheet::rebuildRows()
{
    while (m_rows->count() > 1) {
        QLayoutItem* item = m_rows->takeAt(0);
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    int position = 0;
    for (const Backup& backup : m_backups) {
        const bool chosen = m_chosen && m_chosen->directory == backup.directory
            && m_chosen->createdAt == backup.createdAt && m_chosen->reason == backup.reason;
        auto* row = new BackupRow(backup, chosen, this);
        // The backup is captured by value, so the row's click still gives choose() a complete
        // backup while the list is being rebuilt.
        connect(row, &QAbstractButton::clicked, this, [this, backup] { choose(backup); });
        m_rows->insertWidget(position++, row);
    }
    m_restore->setEnabled(m_chosen.has_value());
    m_failureText->setFullText(m_failure.value_or(QString()));
    m_failureText->setVisible(m_failure.has_value());
}

// The whole list is rebuilt so that the wash moves to the new choice and Restore is enabled.
void RestoreSheet::choose(const Backup& backup)
{
    m_chosen = backup;
    rebuildRows();
}

// Nothing happens without a choice. The confirm hook decides when it is set. Otherwise a warning
// box asks, with Cancel as both default and escape, and only a click on Restore counts as yes. A
// refusal or a missing restore hook stops here.
void RestoreSheet::requestRestore()
{
    if (!m_chosen) {
        return;
    }
    bool confirmed = false;
    if (m_hooks.confirm) {
        confirmed = m_hooks.confirm(this);
    } else {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Replace your library with this backup?"),
                        QStringLiteral("Replace your library with this backup?"), QMessageBox::NoButton, this);
        box.setInformativeText(
            QStringLiteral("Snippets made since then are not in it. Your library as it is now is backed up first."));
        QPushButton* restore = box.addButton(QStringLiteral("Restore"), QMessageBox::DestructiveRole);
        QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
        box.exec();
        confirmed = box.clickedButton() == restore;
    }
    if (!confirmed || !m_hooks.restore) {
        return;
    }
    const auto restored = m_hooks.restore(*m_chosen);
    if (restored) {
        // Success closes the sheet as accepted.
        accept();
        return;
    }
    // The restore's own sentence says whether the library is as it was.
    m_failure = QString::fromStdString(restored.error().message());
    rebuildRows();
}

} // namespace typlark::app
