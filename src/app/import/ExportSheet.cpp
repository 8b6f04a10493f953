// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/import/ExportSheet.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/common/SettingsSection.h"
#include "app/import/ExportModel.h"
#include "app/import/SheetParts.h"
#include "core/SnippetStore.h"
#include "ui/Button.h"
#include "ui/Palette.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

using namespace typlark::ui;
using Exporter = importers::Exporter;

// The window the base class hands over is kept by the model, which passes it to the destination
// chooser in run().
ExportSheet::ExportSheet(ExportModel& model, std::function<void()> dismiss, QWidget* parent)
    : ScrollingSheet(sheetWidth, std::move(dismiss), parent, [&model](QWidget* window) { model.setWindow(window); })
    , m_model(model)
{
    setObjectName(QStringLiteral("exportSheet"));
    setWindowTitle(QStringLiteral("Export Snippets"));
    m_header = new QWidget(this);
    auto* head = new QVBoxLayout(m_header);
    head->setContentsMargins(22, 22, 22, 14);
    head->addWidget(new TokenLabel(QStringLiteral("Export Snippets"), Typo::headline(), Palette::ink, m_header));
    root().addWidget(m_header);
    root().addWidget(&scroll(), 1);

    // Each model change rebuilds the body and the footer; the header is built once.
    connect(&m_model, &ExportModel::changed, this, [this] { rebuild(); });
    rebuild();
}

ExportSheet::~ExportSheet() = default;

// The whole body is rebuilt from the model. Focus and scroll position are noted first and restored
// at the end, so a tick or format click does not move the view or lose focus.
void ExportSheet::rebuild()
{
    const FocusMark focus = markFocus();
    const int scrolled = scroll().verticalScrollBar()->value();
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("exportSheetBody"));
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(22, 2, 22, 14);
    column->setSpacing(16);

    auto* formats = new SettingsSection(QStringLiteral("Format"), std::nullopt, {}, m_content);
    // The details wrap: the card grows with them.
    formats->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // One row per format. Its radio mark shows the model's current format, and a click calls
    // setFormat(), which redraws only when the format actually changes.
    for (const auto format : Exporter::allFormats) {
        const bool chosen = m_model.format() == format;
        auto* row = new sheet::ClickableRow([this, format] { m_model.setFormat(format); });
        // The row's object name is "format-" followed by the format's raw name.
        row->setObjectName(QStringLiteral("format-") + QString::fromUtf8(Exporter::toRaw(format).data()));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        layout->addWidget(sheet::radioMark(chosen, row), 0, Qt::AlignTop);
        auto* texts = new QWidget(row);
        auto* textColumn = new QVBoxLayout(texts);
        textColumn->setContentsMargins(0, 0, 0, 0);
        textColumn->setSpacing(2);
        textColumn->addWidget(
            new TokenLabel(QString::fromUtf8(Exporter::word(format).data()), Typo::smallMedium(), Palette::ink, texts));
        textColumn->addWidget(
            sheet::wrapped(QString::fromUtf8(Exporter::detail(format).data()), Typo::caption(), Palette::muted, texts));
        layout->addWidget(texts, 1);
        formats->addLine(row);
    }
    column->addWidget(formats);

    auto* groups = new SettingsSection(QStringLiteral("What to export"), std::nullopt, {}, m_content);
    // Groups appear in the sidebar's order, and each box is checked from the model's ticked ids.
    for (const auto& group : m_model.orderedGroups()) {
        auto* line = new QWidget;
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* box = new QCheckBox(line);
        // Its label is the name beside it; a screen reader needs it on the box.
        box->setAccessibleName(QString::fromStdString(group.name));
        box->setChecked(m_model.groupIDs().contains(group.id));
        // Toggling calls setTicked(), whose changed() rebuilds the body while this box's signal is
        // still being handled. That is why the old body is deleted later, not at once.
        connect(box, &QCheckBox::toggled, this, [this, id = group.id](bool on) { m_model.setTicked(id, on); });
        layout->addWidget(box);
        layout->addSpacing(6);
        auto* name = sheet::oneLine(QString::fromStdString(group.name), Typo::body(), Palette::ink, line);
        layout->addWidget(name, 1);
        layout->addSpacing(10);
        layout->addWidget(
            new TokenLabel(QString::number(group.snippets.size()), Typo::caption(), Palette::muted, line));
        groups->addLine(line);
    }
    column->addWidget(groups);

    QPointer<QWidget> newNote;
    if (m_model.note()) {
        auto* note = sheet::wrapped(QString::fromStdString(*m_model.note()), Typo::small(),
                                    m_model.noteIsFailure() ? Palette::danger : Palette::successInk, m_content);
        note->setObjectName(QStringLiteral("exportNote"));
        column->addWidget(note);
        // newNote is set only when the note text differs from the one last seen. A rebuild for
        // another reason does not scroll again, and a second write with an identical message is
        // not scrolled to either.
        if (m_model.note() != m_noteSeen) {
            newNote = note;
        }
    }
    m_noteSeen = m_model.note();
    column->addStretch(1);
    // The old body may hold the checkbox or row whose click is being handled, so it is deleted
    // later rather than at once.
    if (QWidget* previous = scroll().takeWidget()) {
        previous->deleteLater();
    }
    scroll().setWidget(m_content);
    // The old position is put back on the new body; a shorter body makes the scroll bar clamp it.
    scroll().verticalScrollBar()->setValue(scrolled);

    if (m_footer) {
        // Possibly the sender of the click being handled: it goes later, but
        // out of the sheet now.
        root().removeWidget(m_footer);
        m_footer->hide();
        m_footer->setParent(nullptr);
        m_footer->deleteLater();
    }
    // The footer is rebuilt too, because the total, the close button's label and the export
    // button's state all follow the model.
    m_footer = new QWidget(this);
    auto* row = new QHBoxLayout(m_footer);
    row->setContentsMargins(22, 14, 22, 22);
    row->setSpacing(10);
    auto* total = new TokenLabel(ExportModel::total(m_model.snippetCount()), Typo::caption(), Palette::muted, m_footer);
    total->setObjectName(QStringLiteral("exportTotal"));
    row->addWidget(total);
    row->addStretch(1);
    // "Done" appears after a successful write and "Cancel" before one; both just reject the
    // dialog.
    auto* close = new Button(m_model.wrote() ? QStringLiteral("Done") : QStringLiteral("Cancel"),
                             ButtonStyles::secondary, m_footer);
    close->setObjectName(QStringLiteral("exportClose"));
    connect(close, &QAbstractButton::clicked, this, [this] { reject(); });
    row->addWidget(close);
    auto* run = new Button(QStringLiteral("Export…"), ButtonStyles::primary, m_footer);
    run->setObjectName(QStringLiteral("exportRun"));
    // Export is disabled while no ticked group is still in the library.
    run->setEnabled(!m_model.chosen().empty());
    connect(run, &QAbstractButton::clicked, this, [this] { m_model.run(); });
    row->addWidget(run);
    // Makes Export the default button.
    setDefaultButton(run);
    root().addWidget(m_footer);
    refit();
    if (newNote) {
        // A new result line sits under the lists: scrolled into view once
        // the content is laid out.
        QTimer::singleShot(0, this, [this, newNote] {
            // The timer runs after this rebuild returns. The QPointer becomes null if a later
            // rebuild's deleteLater has destroyed the note first, and then the timer skips it.
            if (newNote && scroll().widget()) {
                // Forces the layout now so the note has its real position before it is scrolled
                // to, with a margin of 14.
                scroll().widget()->layout()->activate();
                scroll().ensureWidgetVisible(newNote, 0, 14);
            }
        });
    }
    // Focus goes back to the widget noted at the start.
    restoreFocus(focus);
}

} // namespace typlark::app
