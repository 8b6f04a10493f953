// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/SnippetStore.h"

#include "app/editor/sheets/IssuesSheet.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <unordered_set>

#include "app/editor/sheets/SheetParts.h"
#include "ui/Button.h"
#include "ui/Hairline.h"
#include "ui/Palette.h"
#include "ui/Panel.h"
#include "ui/ScrollFade.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

// Builds a fixed-height sheet from three parts: a header with the title and summary, a stacked
// body and a footer with the note and "Done". It subscribes to library changes and then fills
// everything once through refresh(), so the sheet never opens empty.
IssuesSheet::IssuesSheet(SheetServices services, std::function<void()> dismiss, QWidget* editorWindow)
    : SheetDialog(width, std::move(dismiss), editorWindow)
    , m_services(services)
{
    setObjectName(QStringLiteral("issuesSheet"));
    setWindowTitle(QStringLiteral("Trigger Conflicts"));
    setFixedHeight(heightFor(editorHeight()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // m_header keeps its QHBoxLayout so that refresh() can insert the status mark at index 0,
    // ahead of the headings.
    m_header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(m_header);
    headerRow->setContentsMargins(18, 18, 18, 18);
    headerRow->setSpacing(10);
    auto* headings = new QVBoxLayout;
    headings->setSpacing(1);
    headings->addWidget(
        sheets::text(QStringLiteral("Trigger Conflicts"), ui::Typo::headline(), ui::Palette::ink, this));
    m_summary = sheets::text(QString(), ui::Typo::small(), ui::Palette::muted, this, true);
    m_summary->setObjectName(QStringLiteral("summary"));
    headings->addWidget(m_summary);
    headerRow->addLayout(headings, 1);
    column->addWidget(m_header);
    column->addWidget(new ui::Hairline(false, this));

    // The page order is relied on elsewhere: index 0 is the empty state and index 1 is the
    // scrolling card list. Both refresh() and showsEmptyState() depend on it.
    m_body = new QStackedWidget(this);
    auto* empty = new QWidget(m_body);
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setSpacing(8);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(
        new sheets::SymbolMark(QStringLiteral("checkmark.circle.fill"), ui::Palette::success, 34, empty), 0,
        Qt::AlignHCenter);
    emptyColumn->addWidget(
        sheets::text(QStringLiteral("Nothing is in conflict"), ui::Typo::body(), ui::Palette::ink, empty), 0,
        Qt::AlignHCenter);
    emptyColumn->addWidget(sheets::text(QStringLiteral("Every snippet can be reached by typing its abbreviation."),
                                        ui::Typo::small(), ui::Palette::muted, empty),
                           0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    m_body->addWidget(empty);

    auto* scroll = new QScrollArea(m_body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->viewport()->setAutoFillBackground(false);
    // Created without a parent; scroll->setWidget() takes it over below.
    m_cards = new QWidget;
    m_cards->setAutoFillBackground(false);
    m_cardsLayout = new QVBoxLayout(m_cards);
    m_cardsLayout->setContentsMargins(18, 18, 18, 18);
    m_cardsLayout->setSpacing(12);
    scroll->setWidget(m_cards);
    // setWidget() turns the ground on; the cards lie on the sheet.
    m_cards->setAutoFillBackground(false);
    ui::scrollFade(*scroll, ui::Palette::paper, 84);
    m_body->addWidget(scroll);
    column->addWidget(m_body, 1);
    column->addWidget(new ui::Hairline(false, this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(18, 12, 18, 12);
    footer->setSpacing(12);
    m_note = sheets::text(QString(), ui::Typo::caption(), ui::Palette::muted, this, true);
    m_note->setObjectName(QStringLiteral("note"));
    footer->addWidget(m_note, 1);
    auto* done = new ui::Button(QStringLiteral("Done"), ui::ButtonStyles::primary, this);
    done->setObjectName(QStringLiteral("done"));
    footer->addWidget(done);
    column->addLayout(footer);
    connect(done, &QAbstractButton::clicked, this, &SheetDialog::dismiss);
    // Escape takes the same path as "Done". Return is not bound to anything here.
    setCancelAction([this] { SheetDialog::dismiss(); });

    // The model tells once its own change is done and the matcher (with the
    // clusters) was rebuilt.
    connect(&m_services.model, &EditorModel::libraryChanged, this, [this] {
        // Collapses bursts of library changes into one refresh. Three changes before the event
        // loop runs start only one single-shot, and refresh() clears the flag so that a later
        // change can queue again.
        if (!m_refreshQueued) {
            m_refreshQueued = true;
            QTimer::singleShot(0, this, &IssuesSheet::refresh);
        }
    });
    refresh();
}

int IssuesSheet::heightFor(std::optional<int> editorHeight)
{
    // An editor 500 high gives min(560, 452) = 452. An editor 700 high gives 560.
    return editorHeight ? std::min(560, *editorHeight - 48) : 560;
}

QString IssuesSheet::summary() const
{
    return m_summary->fullText();
}

int IssuesSheet::cardCount() const
{
    return m_cardCount;
}

bool IssuesSheet::showsEmptyState() const
{
    // Page 0 of m_body is the "Nothing is in conflict" page.
    return m_body->currentIndex() == 0;
}

void IssuesSheet::refresh()
{
    // Cleared first, so a library change that arrives after this point schedules a fresh pass.
    m_refreshQueued = false;
    const auto clusters = m_services.model.conflictClusters();
    const bool any = !clusters.empty();

    // The mark is rebuilt on every pass so that its symbol and colour follow whether any conflict
    // remains. On the first pass m_mark is null, and deleting null does nothing.
    delete m_mark;
    m_mark = new sheets::SymbolMark(any ? QStringLiteral("exclamationmark.triangle.fill")
                                        : QStringLiteral("checkmark.circle.fill"),
                                    any ? ui::Palette::warn : ui::Palette::success, 18, m_header);
    // The cast holds because the constructor gave m_header a QHBoxLayout. Index 0 places the mark
    // before the headings.
    static_cast<QHBoxLayout*>(m_header->layout())->insertWidget(0, m_mark, 0, Qt::AlignVCenter);
    // Every snippet in any conflict, counted once.
    std::unordered_set<core::Uuid> involved;
    // A snippet can belong to more than one cluster. For clusters {A, B} and {B, C}, the summary
    // gets 2 clusters and 3 snippets.
    for (const auto& cluster : clusters) {
        involved.insert(cluster.members.begin(), cluster.members.end());
    }
    m_summary->setFullText(QString::fromStdString(conflictSummary(clusters.size(), involved.size())));
    // The note about renaming only applies while there are conflicts, so it is cleared once none
    // are left.
    m_note->setFullText(any ? QStringLiteral("Renaming puts a number on the end of the abbreviation. The previous "
                                             "version stays in that snippet's history.")
                            : QString());

    // Takes every item out of the layout, including the stretch added on the previous pass. Card
    // widgets are hidden at once and freed later by the event loop. Spacer items have no widget,
    // so only the item itself is deleted.
    while (QLayoutItem* item = m_cardsLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (const auto& cluster : clusters) {
        m_cardsLayout->addWidget(card(cluster));
    }
    // Keeps the cards packed at the top when they do not fill the scroll area. The next pass
    // removes it.
    m_cardsLayout->addStretch(1);
    // Kept as a count because the layout also holds the trailing stretch, so its item count would
    // be one too high.
    m_cardCount = static_cast<int>(clusters.size());
    m_body->setCurrentIndex(any ? 1 : 0);
}

// Builds one card for a cluster: a heading with the title and member count, the explanation, a
// hairline, and then the member rows. The object names are "cluster:" plus the cluster id and the
// fixed names below.
QWidget* IssuesSheet::card(const matcher::ConflictCluster& cluster)
{
    auto* panel = new ui::Panel(ui::Palette::surface, 0, m_cards);
    panel->setObjectName(QStringLiteral("cluster:") + QString::fromStdString(cluster.id()));
    panel->contentLayout()->setSpacing(0);

    auto* heading = new QWidget(panel);
    auto* headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(14, 12, 14, 4);
    headingRow->setSpacing(8);
    auto* title = sheets::text(QString::fromStdString(conflictTitle(cluster, m_services.store)),
                               ui::Typo::bodySemibold(), ui::Palette::ink, heading);
    title->setObjectName(QStringLiteral("title"));
    headingRow->addWidget(title);
    headingRow->addStretch(1);
    headingRow->addWidget(sheets::text(QStringLiteral("%1 snippets").arg(cluster.members.size()), ui::Typo::caption(),
                                       ui::Palette::muted, heading));
    panel->addWidget(heading, {});

    auto* explanation = sheets::text(QString::fromStdString(conflictExplanation(cluster, m_services.store)),
                                     ui::Typo::small(), ui::Palette::muted, panel, true);
    explanation->setObjectName(QStringLiteral("explanation"));
    explanation->setContentsMargins(14, 0, 14, 10);
    panel->addWidget(explanation, {});
    panel->addWidget(new ui::Hairline(false, panel), {});

    const auto rows = conflictMemberRows(cluster, m_services.store);
    // Hairlines go only between rows. Three rows give two separators and none after the last row.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        panel->addWidget(memberRow(rows[i], cluster, panel), {});
        if (i + 1 < rows.size()) {
            panel->addWidget(new ui::Hairline(false, panel), {});
        }
    }
    return panel;
}

// Builds one member row: the label with an optional group chip, the preview, "Show", and then the
// right-hand control chosen by row.control.
QWidget* IssuesSheet::memberRow(const ConflictMemberRow& row, const matcher::ConflictCluster& cluster, QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("member:") + QString::fromStdString(row.id.toString()));
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(14, 9, 14, 9);
    layout->setSpacing(10);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    nameRow->addWidget(sheets::text(QString::fromStdString(row.label), ui::Typo::bodyMedium(), ui::Palette::ink, line));
    // The chip only appears when the snippet has a group name.
    if (!row.groupName.empty()) {
        nameRow->addWidget(new sheets::Chip(QString::fromStdString(row.groupName), ui::Typo::caption(), line));
    }
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    auto* preview = sheets::text(QString::fromStdString(row.preview), ui::Typo::caption(), ui::Palette::muted, line);
    // The preview is elided at the right, and its small minimum width lets a long preview shrink
    // instead of widening the row.
    preview->setElideMode(Qt::ElideRight);
    preview->setMinimumWidth(40);
    texts->addWidget(preview);
    layout->addLayout(texts, 1);

    auto* show = new ui::Button(QStringLiteral("Show"), ui::ButtonStyles::secondary, line);
    show->setObjectName(QStringLiteral("show"));
    layout->addWidget(show);
    // The id is copied by value so the click handlers do not depend on `row`, which is only
    // borrowed for this call.
    const core::Uuid id = row.id;
    // "Show" reveals the snippet in the editor and closes the sheet, unlike the fix buttons, which
    // leave it open.
    connect(show, &QAbstractButton::clicked, this, [this, id] {
        m_services.model.reveal(id);
        SheetDialog::dismiss();
    });

    // The row's control decides what sits at the right. Three of the cases give a button, while
    // inPack and blocked give only a word.
    switch (row.control) {
    case MemberControl::keepThisOne:
    // Both keep cases use the same button. Only keepThisOne enables it.
    case MemberControl::keepDisabled: {
        auto* keep = new ui::Button(QStringLiteral("Keep This One"), ui::ButtonStyles::secondary, line);
        keep->setObjectName(QStringLiteral("keep"));
        keep->setToolTip(QString::fromStdString(row.tooltip));
        keep->setEnabled(row.control == MemberControl::keepThisOne);
        // The cluster is captured by copy, so the handler still has it after refresh() rebuilds
        // the cards.
        connect(keep, &QAbstractButton::clicked, this, [this, id, cluster] { m_services.model.keepOnly(id, cluster); });
        layout->addWidget(keep);
        if (row.control == MemberControl::keepDisabled) {
            // A disabled button shows no tooltip of its own.
            line->setToolTip(QString::fromStdString(row.tooltip));
        }
        break;
    }
    case MemberControl::makeItWait: {
        auto* wait = new ui::Button(QStringLiteral("Make It Wait"), ui::ButtonStyles::secondary, line);
        wait->setObjectName(QStringLiteral("wait"));
        wait->setToolTip(QString::fromStdString(row.tooltip));
        // The sheet stays open. The library change that follows queues a refresh, which drops the
        // card once its conflict is settled.
        connect(wait, &QAbstractButton::clicked, this, [this, id] { m_services.model.stopExpandingImmediately(id); });
        layout->addWidget(wait);
        break;
    }
    case MemberControl::inPack:
    case MemberControl::blocked: {
        // The row offers no action here. The fixed width and right alignment give these words a
        // column of the same width in every row.
        auto* word = sheets::text(
            row.control == MemberControl::inPack ? QStringLiteral("in a pack") : QStringLiteral("blocked"),
            ui::Typo::caption(), row.control == MemberControl::inPack ? ui::Palette::muted : ui::Palette::warnInk,
            line);
        word->setObjectName(QStringLiteral("word"));
        word->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        word->setFixedWidth(104);
        layout->addWidget(word);
        break;
    }
    }
    return line;
}

} // namespace typlark::app
