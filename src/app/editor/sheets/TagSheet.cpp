// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/SnippetStore.h"

#include "app/editor/sheets/TagSheet.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/Button.h"
#include "ui/Palette.h"
#include "ui/Panel.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

namespace {

// Margins of the sheet and of the grid's panel; together they set the grid's inner width.
constexpr int padding = 22;
constexpr int panelPadding = 10;
// Beyond this the grid scrolls: a library can hold hundreds of tags.
constexpr int gridMaximumHeight = 320;

} // namespace

// Builds a column with the title, a New tag row, the tag grid in a panel with a "No tags" line
// below it, and the Done row. SetFixedSize makes the dialog take its layout's size hint, so it
// resizes as the grid's height changes.
TagSheet::TagSheet(SheetServices services, std::vector<core::Uuid> snippetIDs, std::function<void()> dismiss,
                   QWidget* editorWindow)
    : SheetDialog(width, std::move(dismiss), editorWindow)
    , m_state(services, std::move(snippetIDs))
{
    setObjectName(QStringLiteral("tagSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(14);
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->addWidget(title(QString::fromStdString(m_state.title()), this));

    auto* newRow = new QHBoxLayout;
    newRow->setSpacing(8);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("newTag"));
    m_field->setPlaceholderText(QStringLiteral("New tag"));
    m_field->setFont(ui::Typo::body());
    // The filter catches Return in the field before the dialog's Return handling would run Done.
    m_field->installEventFilter(this);
    m_add = new ui::Button(QStringLiteral("Add"), ui::ButtonStyles::primary, this);
    m_add->setObjectName(QStringLiteral("add"));
    // Add stays disabled until TagState::canAdd accepts the field's text.
    m_add->setEnabled(false);
    newRow->addWidget(m_field, 1);
    newRow->addWidget(m_add);
    column->addLayout(newRow);
    connect(m_field, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_add->setEnabled(TagState::canAdd(text.toStdString())); });
    connect(m_add, &QAbstractButton::clicked, this, &TagSheet::add);

    m_panel = new ui::Panel(ui::Palette::surface, panelPadding, this);
    m_scroll = new QScrollArea(m_panel);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_grid = new QWidget;
    m_grid->setAutoFillBackground(false);
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setHorizontalSpacing(spacing);
    m_gridLayout->setVerticalSpacing(spacing);
    m_scroll->setWidget(m_grid);
    // setWidget() turns the ground on; the boxes lie on the panel.
    m_grid->setAutoFillBackground(false);
    m_panel->addWidget(m_scroll, {});
    column->addWidget(m_panel);
    m_none = new ui::TokenLabel(QStringLiteral("No tags in the library yet."), ui::Typo::small(), ui::Palette::muted,
                                this);
    m_none->setObjectName(QStringLiteral("noTags"));
    column->addWidget(m_none);

    // The grid's width is the sheet width less 2 × 22 of margin and 2 × 10 of panel padding, i.e.
    // width − 64.
    const int inner = width - 2 * padding - 2 * panelPadding;
    m_columns = columnsFor(inner);
    m_scroll->setFixedWidth(inner);

    addDoneRow(*column);

    // Only group changes refresh the tags; other store changes leave the grid as it is.
    m_storeSubscription = services.store.changed.subscribe([this](core::StoreChange change) {
        // Later, not inside the write: a box must not go while its own
        // click is still running.
        if (change == core::StoreChange::groups && !m_refreshQueued) {
            m_refreshQueued = true;
            QTimer::singleShot(0, this, &TagSheet::refresh);
        }
    });
    refresh();
}

int TagSheet::columnsFor(int width)
{
    // Counts how many minimum-width columns fit with spacing between them, and never fewer than
    // one. For example, a width of 400 with spacing 8 and a minimum of 120 gives 408 / 128 = 3
    // columns.
    return std::max(1, (width + spacing) / (columnMinimum + spacing));
}

QCheckBox* TagSheet::box(const QString& tag) const
{
    // Null for a tag that has no box in the grid.
    const auto it = m_boxes.find(tag);
    return it == m_boxes.end() ? nullptr : it->second;
}

bool TagSheet::eventFilter(QObject* watched, QEvent* event)
{
    // Return in the field adds the tag and stops there: "Done" is for
    // Return elsewhere.
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            add();
            return true;
        }
    }
    // Other events and other objects go on to the base filter.
    return SheetDialog::eventFilter(watched, event);
}

void TagSheet::add()
{
    // The field is cleared only when the state accepts the tag, so rejected text stays for
    // editing. The new box arrives through the queued refresh.
    if (m_state.add(m_field->text().toStdString())) {
        m_field->clear();
    }
}

void TagSheet::refresh()
{
    m_refreshQueued = false;
    // The grid is rebuilt only when the tag list has changed. A change of ticks alone keeps the
    // existing boxes and their focus.
    const auto tags = m_state.libraryTags();
    if (tags != m_shownTags) {
        rebuildGrid(tags);
    }
    const auto onAll = m_state.onAll();
    for (const auto& tag : m_shownTags) {
        QCheckBox* check = m_boxes[QString::fromStdString(tag)];
        // Blocking signals keeps setChecked() from firing toggled, which would write the displayed
        // state back into the tags.
        const QSignalBlocker quiet(check);
        check->setChecked(TagState::isChecked(tag, onAll));
    }
    // Exactly one of the panel and the "No tags" line is shown.
    m_panel->setVisible(!m_shownTags.empty());
    m_none->setVisible(m_shownTags.empty());
}

void TagSheet::rebuildGrid(const std::vector<std::string>& tags)
{
    // Boxes are deleted at once. This runs only from refresh(), which the subscription queues
    // after the click that caused it.
    for (auto& [name, check] : m_boxes) {
        delete check;
    }
    m_boxes.clear();
    m_shownTags = tags;
    // Each column gets an equal stretch and the minimum width that columnsFor() assumed.
    for (int c = 0; c < m_columns; ++c) {
        m_gridLayout->setColumnStretch(c, 1);
        m_gridLayout->setColumnMinimumWidth(c, columnMinimum);
    }
    for (std::size_t i = 0; i < tags.size(); ++i) {
        const QString name = QString::fromStdString(tags[i]);
        auto* check = new QCheckBox(name, m_grid);
        check->setFont(ui::Typo::body());
        check->setObjectName(QStringLiteral("tag:") + name);
        // Fills row by row: with 3 columns, tag 7 goes to row 2, column 1.
        m_gridLayout->addWidget(check, static_cast<int>(i) / m_columns, static_cast<int>(i) % m_columns, Qt::AlignLeft);
        // Each box captures its own tag string by value.
        connect(check, &QCheckBox::toggled, this, [this, tag = tags[i]](bool on) { m_state.setChecked(tag, on); });
        m_boxes.emplace(name, check);
    }
    m_grid->adjustSize();
    // A rounded-up row count: 7 tags in 3 columns need 3 rows.
    const int rows = (static_cast<int>(tags.size()) + m_columns - 1) / m_columns;
    const int rowHeight = tags.empty() ? 0 : m_boxes.begin()->second->sizeHint().height();
    // Every row is taken to be as tall as the first box. The height is rows × (row height +
    // spacing) − spacing, capped at 320 and 0 with no tags. For example, with rows of 20 pixels
    // and spacing of 8, 3 rows give 3 × 28 − 8 = 76.
    m_scroll->setFixedHeight(std::min(gridMaximumHeight, std::max(0, rows * (rowHeight + spacing) - spacing)));
}

} // namespace typlark::app
