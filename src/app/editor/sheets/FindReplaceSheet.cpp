// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/SnippetStore.h"

#include "app/editor/sheets/FindReplaceSheet.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QTextLayout>
#include <QVBoxLayout>

#include "app/editor/sheets/SheetParts.h"
#include "ui/Button.h"
#include "ui/DeckLineEdit.h"
#include "ui/DeckSelect.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/Panel.h"
#include "ui/ScrollFade.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

// -- The hit list ---------------------------------------------------------------

FindReplaceHitModel::FindReplaceHitModel(FindReplaceState& state, QObject* parent)
    : QAbstractListModel(parent)
    , m_state(state)
{
}

int FindReplaceHitModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent has no children. The row count is the size of the state's
    // current hit list.
    return parent.isValid() ? 0 : static_cast<int>(m_state.hits().size());
}

const core::FindReplaceHit& FindReplaceHitModel::hit(int row) const
{
    // No bounds check here. The row must lie below rowCount() for the current hits.
    return m_state.hits()[static_cast<std::size_t>(row)];
}

bool FindReplaceHitModel::chosen(int row) const
{
    // Choices are kept by the state per hit index, so row numbers only mean something for the hit
    // list they were read from.
    return m_state.isChosen(static_cast<std::size_t>(row));
}

QString FindReplaceHitModel::excerpt(int row) const
{
    // The excerpt is built from the hit's text after replacement, together with the current
    // replace string.
    return QString::fromStdString(FindReplaceState::excerpt(hit(row).after, m_state.query().replace));
}

QVariant FindReplaceHitModel::data(const QModelIndex& index, int role) const
{
    // Rows beyond the hit list give an empty QVariant. This covers a view asking before reload()
    // has run.
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return QString::fromStdString(hit(index.row()).snippetLabel);
    case Qt::CheckStateRole:
        return chosen(index.row()) ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

bool FindReplaceHitModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only the check role is writable.
    if (!index.isValid() || role != Qt::CheckStateRole) {
        return false;
    }
    m_state.setChosen(static_cast<std::size_t>(index.row()), value.toInt() == Qt::Checked);
    // dataChanged repaints the row's box. choiceChanged lets the sheet update its summary and
    // Replace button.
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit choiceChanged();
    return true;
}

Qt::ItemFlags FindReplaceHitModel::flags(const QModelIndex& index) const
{
    // Rows are checkable but never selectable.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::NoItemFlags;
}

void FindReplaceHitModel::reload()
{
    // Hits live in the state, so an empty reset is enough. It tells views that every row may have
    // changed after a new query, an apply or late results.
    beginResetModel();
    endResetModel();
}

QRect FindReplaceHitDelegate::boxRect(const QRect& row)
{
    // A 16×16 box, 10 px in from the row's left and 7 px down from its top. editorEvent uses the
    // same rect for hit-testing.
    return {row.left() + 10, row.top() + 7, 16, 16};
}

QSize FindReplaceHitDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Every row has the same height at the view's full width, which matches setUniformItemSizes on
    // the list.
    return {option.rect.width(), rowHeight};
}

void FindReplaceHitDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    // Assumes the delegate is only ever set on a view showing a FindReplaceHitModel.
    const auto* model = static_cast<const FindReplaceHitModel*>(index.model());
    // The view's widget is needed to resolve palette tokens to colours.
    const QWidget& widget = *option.widget;
    const core::FindReplaceHit& hit = model->hit(index.row());
    const QRect row = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);

    // The tick box.
    const QRect box = boxRect(row);
    // A chosen hit gets an accent-filled box with a white tick. An unchosen one gets a
    // field-coloured box with a control-coloured outline.
    if (model->chosen(index.row())) {
        ui::fillRounded(*painter, box, 4, ui::tokenColor(widget, ui::Palette::accent));
        QPen tick(Qt::white, 2);
        tick.setCapStyle(Qt::RoundCap);
        tick.setJoinStyle(Qt::RoundJoin);
        painter->setPen(tick);
        // Example: a box at (10, 7) is 16 px wide, so its right is 25, bottom 22 and centre y 14.
        // The tick runs (14, 14.5) → (17, 18.5) → (22, 11).
        const QPointF a(box.left() + 4, box.center().y() + 0.5);
        const QPointF b(box.left() + 7, box.bottom() - 3.5);
        const QPointF c(box.right() - 3, box.top() + 4);
        painter->drawPolyline(QPolygonF{a, b, c});
    } else {
        ui::fillRounded(*painter, box, 4, ui::tokenColor(widget, ui::Palette::field));
        ui::strokeInside(*painter, box, 4, ui::tokenColor(widget, ui::Palette::control));
    }

    // The line of four texts, then the excerpt.
    int x = box.right() + 1 + 8;
    const int right = row.right() - 10;
    const int top = row.top() + 6;
    // All four texts share x. Each is elided to the room still left, and x then moves past it plus
    // 6 px, so later texts get less room and can elide to nothing.
    const auto drawText = [&](const QString& text, const QFont& font, const ui::DynamicColor& color, int y,
                              int height) {
        painter->setFont(font);
        painter->setPen(ui::tokenColor(widget, color));
        const QFontMetrics metrics(font);
        // std::max keeps the elision width from going negative once earlier texts fill the line.
        const QString shown = metrics.elidedText(text, Qt::ElideRight, std::max(0, right - x));
        painter->drawText(QRect(x, y, right - x, height), Qt::AlignLeft | Qt::AlignVCenter, shown);
        x += metrics.horizontalAdvance(shown) + 6;
    };
    // One line height, taken from the label's font, is used for all four texts, so captions centre
    // on the same line as the label.
    const int lineHeight = QFontMetrics(ui::Typo::smallMedium()).height();
    drawText(QString::fromStdString(hit.snippetLabel), ui::Typo::smallMedium(), ui::Palette::ink, top, lineHeight);
    drawText(QString::fromStdString(hit.groupName), ui::Typo::caption(), ui::Palette::muted, top, lineHeight);
    // The hit's field is shown by its raw name.
    drawText(QString::fromStdString(std::string(core::toRaw(hit.field))), ui::Typo::caption(), ui::Palette::muted, top,
             lineHeight);
    // The match count is followed by a multiplication sign, e.g. "3×".
    drawText(QString::number(hit.count) + QStringLiteral("\u00D7"), ui::Typo::caption(), ui::Palette::accent, top,
             lineHeight);

    // At most two lines of the text after the replacement.
    const QFont caption = ui::Typo::caption();
    const QFontMetrics metrics(caption);
    const int left = box.right() + 1 + 8;
    // The excerpt starts under the label at the same left edge and gets room for exactly two
    // lines.
    const QRect excerptRect(left, top + lineHeight + 2, right - left, 2 * metrics.lineSpacing());
    painter->setFont(caption);
    painter->setPen(ui::tokenColor(widget, ui::Palette::muted));
    QString excerpt = model->excerpt(index.row());
    // QTextLayout wraps the excerpt at the rect's width. Only the first two lines are created.
    QTextLayout layout(excerpt, caption);
    layout.beginLayout();
    QString shown;
    for (int line = 0; line < 2; ++line) {
        QTextLine text = layout.createLine();
        if (!text.isValid()) {
            break;
        }
        text.setLineWidth(excerptRect.width());
        QString part = excerpt.mid(text.textStart(), text.textLength());
        // When the second line is not the end of the text, the whole remainder is elided into that
        // one line, so an ellipsis shows the cut.
        if (line == 1 && text.textStart() + text.textLength() < excerpt.size()) {
            part = metrics.elidedText(excerpt.mid(text.textStart()), Qt::ElideRight, excerptRect.width());
        }
        // Each line is trimmed, so spaces left at a wrap point don't shift it sideways.
        painter->drawText(QRect(excerptRect.left(), excerptRect.top() + line * metrics.lineSpacing(),
                                excerptRect.width(), metrics.lineSpacing()),
                          Qt::AlignLeft | Qt::AlignVCenter, part.trimmed());
    }
    layout.endLayout();

    // A hairline after every row but the last.
    if (index.row() + 1 < model->rowCount()) {
        // The hairline is drawn on the row's bottom pixel row.
        painter->fillRect(QRect(row.left(), row.bottom(), row.width(), 1),
                          ui::tokenColor(widget, ui::Palette::hairline));
    }
    // Undoes the pen, font and antialiasing changes made for this row.
    painter->restore();
}

bool FindReplaceHitDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                         const QModelIndex& index)
{
    // Only a release inside the box, grown by 6 px on each side to a 28×28 area, toggles the hit.
    // The event is then consumed. Everything else goes to the base delegate.
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The box, with a little room around it.
        if (boxRect(option.rect).adjusted(-6, -6, 6, 6).contains(mouse->position().toPoint())) {
            // The toggle is written through setData, so dataChanged and choiceChanged fire just as
            // for any other check change.
            const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// -- The sheet ------------------------------------------------------------------------

namespace {

QCheckBox* checkBox(const QString& text, bool on, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    // The object name is the label text, which option() uses to find the box, e.g. option("Match
    // case").
    box->setObjectName(text);
    box->setFont(ui::Typo::body());
    box->setChecked(on);
    return box;
}

} // namespace

FindReplaceSheet::FindReplaceSheet(SheetServices services, std::function<void()> dismiss, QWidget* editorWindow)
    : SheetDialog(width, std::move(dismiss), editorWindow)
    , m_services(services)
    , m_state(services)
{
    setObjectName(QStringLiteral("findReplaceSheet"));
    // Written before the first search, so the search sees it.
    m_state.open();
    // The model reads hits and choices straight from m_state; it keeps no copy.
    m_model = new FindReplaceHitModel(m_state, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);
    column->addWidget(title(QStringLiteral("Find and Replace"), this));

    auto* fields = new QHBoxLayout;
    fields->setSpacing(10);
    m_find = new ui::DeckLineEdit(this);
    m_find->setObjectName(QStringLiteral("find"));
    m_find->setFont(ui::Typo::mono());
    m_replace = new ui::DeckLineEdit(this);
    m_replace->setObjectName(QStringLiteral("replace"));
    m_replace->setFont(ui::Typo::mono());
    fields->addWidget(sheets::captioned(QStringLiteral("Find"), m_find, this), 1);
    fields->addWidget(sheets::captioned(QStringLiteral("Replace with"), m_replace, this), 1);
    column->addLayout(fields);

    const core::FindReplaceQuery& query = m_state.query();
    auto* options = new QHBoxLayout;
    options->setSpacing(14);
    m_caseSensitive = checkBox(QStringLiteral("Match case"), query.caseSensitive, this);
    m_regex = checkBox(QStringLiteral("Regular expression"), query.regex, this);
    options->addWidget(m_caseSensitive);
    options->addWidget(m_regex);
    options->addStretch(1);
    auto* in = new QHBoxLayout;
    in->setSpacing(6);
    in->addWidget(sheets::text(QStringLiteral("In"), ui::Typo::caption(), ui::Palette::muted, this));
    // A null value stands for every group. Each other option carries a group id as a string, in
    // the store's group order.
    std::vector<ui::DeckSelect::Option> groups{{QVariant(), QStringLiteral("Every group")}};
    for (const auto& group : services.store.orderedGroups()) {
        groups.emplace_back(QString::fromStdString(group.id.toString()), QString::fromStdString(group.name));
    }
    // Preselects the query's group when it has one, otherwise "Every group".
    m_group = new ui::DeckSelect(query.groupID ? QVariant(QString::fromStdString(query.groupID->toString()))
                                               : QVariant(),
                                 std::move(groups), 200, this);
    m_group->setObjectName(QStringLiteral("group"));
    in->addWidget(m_group);
    options->addLayout(in);
    column->addLayout(options);

    auto* lookIn = new QHBoxLayout;
    lookIn->setSpacing(14);
    lookIn->addWidget(sheets::text(QStringLiteral("Look in"), ui::Typo::caption(), ui::Palette::muted, this));
    m_content = checkBox(QStringLiteral("Content"), query.searchContent, this);
    m_labels = checkBox(QStringLiteral("Labels"), query.searchLabels, this);
    m_abbreviations = checkBox(QStringLiteral("Abbreviations"), query.searchAbbreviations, this);
    m_notes = checkBox(QStringLiteral("Notes"), query.searchNotes, this);
    for (QCheckBox* box : {m_content, m_labels, m_abbreviations, m_notes}) {
        lookIn->addWidget(box);
    }
    lookIn->addStretch(1);
    column->addLayout(lookIn);

    m_appliedRow = new QWidget(this);
    auto* applied = new QVBoxLayout(m_appliedRow);
    applied->setContentsMargins(0, 0, 0, 0);
    applied->setSpacing(4);
    auto* appliedLine = new QHBoxLayout;
    appliedLine->setSpacing(6);
    appliedLine->addWidget(
        new sheets::SymbolMark(QStringLiteral("checkmark.circle.fill"), ui::Palette::success, 14, m_appliedRow));
    m_applied = sheets::text(QString(), ui::Typo::small(), ui::Palette::successInk, m_appliedRow);
    m_applied->setObjectName(QStringLiteral("applied"));
    appliedLine->addWidget(m_applied, 1);
    applied->addLayout(appliedLine);
    // The left-alone note sits under the applied line and is shown only when the state has such a
    // note.
    m_leftAlone = sheets::text(QString(), ui::Typo::small(), ui::Palette::warnInk, m_appliedRow, true);
    m_leftAlone->setObjectName(QStringLiteral("leftAlone"));
    applied->addWidget(m_leftAlone);
    column->addWidget(m_appliedRow);

    auto* panel = new ui::Panel(ui::Palette::surface, 0, this);
    // The stack shows either the empty message or the hit list. redraw() picks which.
    m_hits = new QStackedWidget(panel);
    m_empty = sheets::text(QString(), ui::Typo::small(), ui::Palette::muted, m_hits, true);
    m_empty->setObjectName(QStringLiteral("empty"));
    m_empty->setContentsMargins(12, 12, 12, 12);
    m_empty->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_hits->addWidget(m_empty);
    m_list = new QListView(m_hits);
    m_list->setObjectName(QStringLiteral("hits"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new FindReplaceHitDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // 220 px matches the height redraw() gives the stack while hits are shown.
    m_list->setFixedHeight(220);
    m_list->viewport()->setAutoFillBackground(false);
    ui::scrollFade(*m_list, ui::Palette::surface, 60);
    m_hits->addWidget(m_list);
    panel->addWidget(m_hits, {});
    column->addWidget(panel);

    auto* buttons = new QHBoxLayout;
    m_summary = sheets::text(QString(), ui::Typo::caption(), ui::Palette::muted, this);
    m_summary->setObjectName(QStringLiteral("summary"));
    buttons->addWidget(m_summary);
    buttons->addStretch(1);
    m_close = new ui::Button(QStringLiteral("Cancel"), ui::ButtonStyles::secondary, this);
    m_close->setObjectName(QStringLiteral("close"));
    // A placeholder title. The constructor's redraw() replaces it with the state's replace title.
    m_replaceButton = new ui::Button(QStringLiteral("Replace 0"), ui::ButtonStyles::primary, this);
    m_replaceButton->setObjectName(QStringLiteral("replaceButton"));
    buttons->addWidget(m_close);
    buttons->addWidget(m_replaceButton);
    column->addLayout(buttons);

    // The close button and Escape both just dismiss the sheet.
    connect(m_close, &QAbstractButton::clicked, this, &SheetDialog::dismiss);
    connect(m_replaceButton, &QAbstractButton::clicked, this, &FindReplaceSheet::apply);
    setCancelAction([this] { SheetDialog::dismiss(); });
    // Any change to a field, a box or the group rebuilds the whole query.
    connect(m_find, &QLineEdit::textChanged, this, &FindReplaceSheet::queryChanged);
    connect(m_replace, &QLineEdit::textChanged, this, &FindReplaceSheet::queryChanged);
    for (QCheckBox* box : {m_caseSensitive, m_regex, m_content, m_labels, m_abbreviations, m_notes}) {
        connect(box, &QCheckBox::toggled, this, &FindReplaceSheet::queryChanged);
    }
    connect(m_group, &ui::DeckSelect::selectionChanged, this, [this](const QVariant& value) {
        // The chosen value is written to the select before queryChanged() reads it back through
        // selection().
        m_group->setSelection(value);
        queryChanged();
    });
    // Ticking a hit changes only counts and titles, so it redraws without reloading the model.
    connect(m_model, &FindReplaceHitModel::choiceChanged, this, &FindReplaceSheet::redraw);
    // Results the state delivers later reset the list and refresh every text.
    m_state.resultsArrived = [this] {
        m_model->reload();
        redraw();
    };
    redraw();
    m_find->setFocus();
}

QString FindReplaceSheet::emptyMessage() const
{
    // Empty when hits are shown, so the message is only reported while it is visible.
    return m_hits->currentWidget() == m_empty ? m_empty->fullText() : QString();
}

QString FindReplaceSheet::summary() const
{
    return m_summary->fullText();
}

QString FindReplaceSheet::appliedText() const
{
    // Empty while the applied row is hidden, i.e. before anything has been applied.
    return m_appliedRow->isHidden() ? QString() : m_applied->fullText();
}

QString FindReplaceSheet::leftAloneText() const
{
    return m_appliedRow->isHidden() || m_leftAlone->isHidden() ? QString() : m_leftAlone->fullText();
}

QCheckBox* FindReplaceSheet::option(const QString& name) const
{
    // Finds a checkbox by its label text, which is also its object name. Returns null for an
    // unknown name.
    return findChild<QCheckBox*>(name);
}

void FindReplaceSheet::queryChanged()
{
    // Built fresh from the widgets, so each call carries every current option.
    core::FindReplaceQuery query;
    query.find = m_find->text().toStdString();
    query.replace = m_replace->text().toStdString();
    query.caseSensitive = m_caseSensitive->isChecked();
    query.regex = m_regex->isChecked();
    query.searchContent = m_content->isChecked();
    query.searchLabels = m_labels->isChecked();
    query.searchAbbreviations = m_abbreviations->isChecked();
    query.searchNotes = m_notes->isChecked();
    const QVariant group = m_group->selection();
    // A null selection leaves groupID unset, meaning every group. Otherwise the id string is
    // parsed back.
    if (!group.isNull()) {
        query.groupID = core::Uuid::fromString(group.toString().toStdString());
    }
    // The model is reset right after setQuery, because the old hit indices no longer match the new
    // hit list.
    m_state.setQuery(std::move(query));
    m_model->reload();
    redraw();
}

void FindReplaceSheet::apply()
{
    // Applying changes the hit list, so the model is reset and every text is redrawn.
    m_state.apply();
    m_model->reload();
    redraw();
}

void FindReplaceSheet::redraw()
{
    // Every text and visibility is derived from the state, so redraw() can run after any change.
    const bool any = !m_state.hits().empty();
    m_hits->setCurrentWidget(any ? static_cast<QWidget*>(m_list) : m_empty);
    if (!any) {
        m_empty->setFullText(QString::fromStdString(m_state.emptyMessage()));
        m_empty->setColor(m_state.emptyIsWarning() ? ui::Palette::warnInk : ui::Palette::muted);
    }
    // With no hits, the stack shrinks to the message's height at the sheet width less its 22 px
    // margins on both sides.
    m_hits->setFixedHeight(any ? 220 : m_empty->heightForWidth(width - 44));
    const auto applied = m_state.appliedText();
    m_appliedRow->setVisible(applied.has_value());
    if (applied) {
        m_applied->setFullText(QString::fromStdString(*applied));
        const auto leftAlone = m_state.leftAloneText();
        m_leftAlone->setVisible(leftAlone.has_value());
        // Cleared when there is no note, so leftAloneText() never reports stale text.
        m_leftAlone->setFullText(leftAlone ? QString::fromStdString(*leftAlone) : QString());
    }
    m_summary->setFullText(QString::fromStdString(m_state.summary()));
    // The close button reads "Done" once anything has been replaced.
    m_close->setText(m_state.replacedAny() ? QStringLiteral("Done") : QStringLiteral("Cancel"));
    m_replaceButton->setText(QString::fromStdString(m_state.replaceTitle()));
    // Replace is enabled only while at least one hit is ticked.
    m_replaceButton->setEnabled(m_state.chosenCount() > 0);
    // Lets the sheet grow or shrink to fit the new stack height and the applied row.
    adjustSize();
}

} // namespace typlark::app
