// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/SnippetListColumn.h"

#include "core/SnippetStore.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/editor/ColumnHeader.h"
#include "app/editor/EditorModel.h"
#include "app/editor/RowRules.h"
#include "app/editor/SnippetListModel.h"
#include "app/editor/SnippetListView.h"
#include "app/editor/SymbolButton.h"
#include "ui/Button.h"
#include "ui/Hairline.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/ScrollFade.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

namespace {

// Strip behind the bulk actions, painted with the tint colour over its whole rect.
class BulkBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), ui::tokenColor(*this, ui::Palette::tint));
    }
};

} // namespace

// Builds the header row, the bulk bar and its rule, the list view and the empty-state label over
// it, then wires the model's signals; the two refresh calls at the end make the first display
// match the model.
SnippetListColumn::SnippetListColumn(EditorModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("snippetList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(0, 0, 2, 0);
    headerRow->setSpacing(4);
    // The sort lambdas keep a reference to the store, so the store must outlive the header; they
    // read and write the sort of the snippets column.
    core::SnippetStore& store = m_model.store();
    m_header = new ColumnHeader(
        QStringLiteral("All Snippets"), 0, 84,
        [&store] { return store.settings().sortFor(core::SortColumn::snippets); },
        [&store](const core::SortSpec& spec) { store.setSort(spec, core::SortColumn::snippets); });
    headerRow->addWidget(m_header, 1);
    m_gear = new SymbolButton(QStringLiteral("gearshape"), 22, 11, ui::Palette::muted);
    m_gear->setToolTip(QStringLiteral("Group Settings"));
    m_gear->setAccessibleName(QStringLiteral("Group Settings"));
    connect(m_gear, &QAbstractButton::clicked, this, [this] {
        // Nothing happens without a shown group; refresh also hides the gear in that case.
        if (const auto& id = m_model.groupID()) {
            m_model.setSheet(EditorSheet{EditorSheet::GroupSettings{*id}});
        }
    });
    headerRow->addWidget(m_gear);
    column->addLayout(headerRow);

    m_bulk = new BulkBar;
    m_bulk->setFixedHeight(28);
    auto* bulkRow = new QHBoxLayout(m_bulk);
    bulkRow->setContentsMargins(10, 0, 10, 0);
    bulkRow->setSpacing(8);
    m_bulkCount = new ui::TokenLabel(QString(), ui::Typo::caption(), ui::Palette::muted);
    bulkRow->addWidget(m_bulkCount);
    bulkRow->addStretch(1);
    bulkRow->addSpacing(4);
    m_bulkMove = new QToolButton;
    m_bulkMove->setText(QStringLiteral("Move to"));
    m_bulkMove->setFont(ui::Typo::caption());
    m_bulkMove->setAutoRaise(true);
    m_bulkMove->setPopupMode(QToolButton::InstantPopup);
    m_bulkMove->setMenu(new QMenu(m_bulkMove));
    // The menu is emptied and rebuilt each time it opens, so the targets match the library at that
    // moment; each action captures its group id by value.
    connect(m_bulkMove->menu(), &QMenu::aboutToShow, this, [this] {
        QMenu* menu = m_bulkMove->menu();
        menu->clear();
        for (const auto& group : m_model.moveTargets()) {
            menu->addAction(QString::fromStdString(group.name), this,
                            [this, target = group.id] { m_model.move(target); });
        }
    });
    bulkRow->addWidget(m_bulkMove);
    m_bulkTags = new ui::Button(QStringLiteral("Tags\u2026"), ui::LinkButtonStyle{false});
    m_bulkTags->setFont(ui::Typo::caption());
    connect(m_bulkTags, &QAbstractButton::clicked, this,
            [this] { m_model.setSheet(EditorSheet{EditorSheet::Tags{m_model.orderedSelection()}}); });
    bulkRow->addWidget(m_bulkTags);
    m_bulkDelete = new ui::Button(QStringLiteral("Delete\u2026"), ui::LinkButtonStyle{false});
    m_bulkDelete->setFont(ui::Typo::caption());
    connect(m_bulkDelete, &QAbstractButton::clicked, this, [this] { m_model.deleteSelection(); });
    bulkRow->addWidget(m_bulkDelete);
    column->addWidget(m_bulk);
    m_bulkRule = new ui::Hairline;
    column->addWidget(m_bulkRule);

    // The row model is parented to this column, and the view reads the same model that the row
    // delegate paints.
    m_rows = new SnippetListModel(m_model, this);
    m_view = new SnippetListView(m_model, *m_rows);
    ui::scrollFade(*m_view, ui::Palette::surface, 44);
    column->addWidget(m_view, 1);

    // A child of the viewport so it overlays the row area; it passes mouse events through so
    // clicks still reach the list.
    m_empty = new ui::TokenLabel(QString(), ui::Typo::small(), ui::Palette::muted, m_view->viewport());
    m_empty->setWordWrap(true);
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Changes to the list, the group or the search rebuild the header and the empty text;
    // selection and library changes only touch the bulk bar.
    connect(&m_model, &EditorModel::snippetsChanged, this, &SnippetListColumn::refresh);
    connect(&m_model, &EditorModel::groupIDChanged, this, &SnippetListColumn::refresh);
    connect(&m_model, &EditorModel::searchChanged, this, &SnippetListColumn::refresh);
    connect(&m_model, &EditorModel::selectionChanged, this, &SnippetListColumn::refreshBulkBar);
    connect(&m_model, &EditorModel::libraryChanged, this, &SnippetListColumn::refreshBulkBar);
    refresh();
    refreshBulkBar();
}

void SnippetListColumn::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ui::tokenColor(*this, ui::Palette::surface));
}

QString SnippetListColumn::emptyText() const
{
    return m_empty->fullText();
}

bool SnippetListColumn::showsEmptyText() const
{
    // Visibility relative to the view, so it reports true even while the window itself is hidden.
    return m_empty->isVisibleTo(m_view);
}

void SnippetListColumn::refresh()
{
    const auto* group = m_model.groupInStore();
    m_header->setTitle(group ? QString::fromStdString(group->name) : QStringLiteral("All Snippets"));
    // The count is the model's list size.
    const std::size_t count = m_model.listSize();
    m_header->setCount(static_cast<long long>(count));
    m_gear->setVisible(group != nullptr);
    const bool empty = count == 0;
    m_empty->setFullText(QString::fromStdString(emptyListText(m_model.search())));
    // Placed 10 in from the left and 12 down, 20 narrower than the viewport and clamped at zero,
    // e.g. a 300-wide viewport gives a 280-wide label.
    m_empty->setGeometry(10, 12, std::max(0, m_view->viewport()->width() - 20), 40);
    m_empty->setVisible(empty);
}

void SnippetListColumn::refreshBulkBar()
{
    const std::size_t count = m_model.selection().size();
    // The bar appears only for two or more selected snippets; a single selection is handled in the
    // pane.
    const bool shown = count >= 2;
    m_bulk->setVisible(shown);
    m_bulkRule->setVisible(shown);
    // The count text is updated even while the bar is hidden.
    m_bulkCount->setFullText(QString::fromStdString(selectedText(count)));
    // Delete is disabled whenever the selection is read-only; Move and Tags stay enabled.
    m_bulkDelete->setEnabled(!m_model.selectionIsReadOnly());
}

} // namespace typlark::app
