// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/sheets/VersionHistorySheet.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "app/editor/sheets/SheetParts.h"
#include "ui/Button.h"
#include "ui/FocusRing.h"
#include "ui/Paint.h"
#include "ui/Palette.h"
#include "ui/Panel.h"
#include "ui/ScrollFade.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"

namespace typlark::app {

namespace {

// One version's date; the whole row takes the click. From the keyboard the
// rows are one list: the arrows pick the row above or below.
class VersionRow : public QWidget {
public:
    // m_pick selects this row's version in the sheet; the row keeps its own selected flag only for
    // painting.
    VersionRow(const QString& date, std::function<void()> pick, QWidget* parent)
        : QWidget(parent)
        , m_pick(std::move(pick))
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 7, 10, 7);
        row->addWidget(sheets::text(date, ui::Typo::small(), ui::Palette::ink, this));
        row->addStretch(1);
        setCursor(Qt::PointingHandCursor);
        // Strong focus lets both Tab and a click focus the row; the date doubles as its accessible
        // name.
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(date);
    }
    void setSelected(bool selected)
    {
        m_selected = selected;
        update();
    }
    bool selected() const { return m_selected; }

protected:
    // A press with any mouse button picks the row.
    void mousePressEvent(QMouseEvent*) override { m_pick(); }
    void focusInEvent(QFocusEvent* event) override
    {
        QWidget::focusInEvent(event);
        // Focus arriving by arrow key, Tab or click picks the row. An already selected row is
        // skipped so its version is not read again.
        if (!m_selected) {
            m_pick();
        }
        update();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QWidget::focusOutEvent(event);
        update();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // The rows are the direct children of the list widget, in creation order, which is the
        // order of versions().
        const auto rows = parentWidget()->findChildren<VersionRow*>(Qt::FindDirectChildrenOnly);
        const auto at = rows.indexOf(this);
        // -2 marks "not an arrow", because -1 is a real target above the first row. For example,
        // Up on row 0 gives -1, and Down on the last row gives rows.size(); both fall outside the
        // range and are swallowed rather than passed on.
        const qsizetype next = event->key() == Qt::Key_Up ? at - 1 : event->key() == Qt::Key_Down ? at + 1 : -2;
        if (next == -2) {
            QWidget::keyPressEvent(event);
            return;
        }
        if (next >= 0 && next < rows.size()) {
            // Focusing the neighbour fires its focusInEvent, which picks it.
            rows[next]->setFocus(Qt::TabFocusReason);
        }
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (m_selected) {
            p.fillRect(rect(), ui::tokenColor(*this, ui::Palette::selection));
        }
        // The focus ring is drawn one pixel inside the row, on top of the selection fill.
        ui::paintFocusRing(p, *this, QRectF(rect()).adjusted(1, 1, -1, -1), 4);
    }

private:
    std::function<void()> m_pick;
    bool m_selected = false;
};

QScrollArea* fadedScroll(QWidget* content, QWidget* parent)
{
    // The content resizes to the viewport's width with no horizontal bar, while the vertical bar
    // always shows.
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A transparent viewport lets the panel's surface colour show, and the fade blends into that
    // same colour.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    // setWidget() turns the ground on; the rows lie on the panel.
    content->setAutoFillBackground(false);
    ui::scrollFade(*scroll, ui::Palette::surface, 60);
    return scroll;
}

} // namespace

VersionHistorySheet::VersionHistorySheet(SheetServices services, core::Uuid snippetID, std::function<void()> dismiss,
                                         QWidget* editorWindow)
    : SheetDialog(width, std::move(dismiss), editorWindow)
    , m_state(services, snippetID)
{
    setObjectName(QStringLiteral("historySheet"));
    // The versions are listed and the newest is read before any widget is built, because the
    // layout depends on whether any exist.
    m_state.open();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(14);
    column->addWidget(title(QStringLiteral("History"), this));
    auto* name = sheets::text(QString::fromStdString(m_state.snippetName()), ui::Typo::body(), ui::Palette::muted,
                              this);
    name->setObjectName(QStringLiteral("snippetName"));
    column->addWidget(name);

    // With no versions, m_comparison stays null and m_rows stays empty; redraw() and comparison()
    // rely on both.
    if (m_state.versions().empty()) {
        auto* panel = new ui::Panel(ui::Palette::surface, 14, this);
        auto* none = sheets::text(QStringLiteral("No earlier versions yet. Typlark keeps the version a save replaces, "
                                                 "for 90 days, and edits within a couple of minutes count as one."),
                                  ui::Typo::small(), ui::Palette::muted, panel, true);
        none->setObjectName(QStringLiteral("noVersions"));
        panel->addWidget(none, {});
        column->addWidget(panel);
    } else {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        auto* listPanel = new ui::Panel(ui::Palette::surface, 0, this);
        // The list is fixed at 180 by 260, and the comparison panel below takes the same 260
        // height so the two line up.
        listPanel->setFixedSize(180, 260);
        auto* list = new QWidget;
        auto* listColumn = new QVBoxLayout(list);
        listColumn->setContentsMargins(0, 0, 0, 0);
        listColumn->setSpacing(0);
        for (std::size_t i = 0; i < m_state.versions().size(); ++i) {
            auto* versionRow = new VersionRow(
                QString::fromStdString(versionDateText(m_state.versions()[i].savedAt)), [this, i] { pick(i); }, list);
            listColumn->addWidget(versionRow);
            m_rows.push_back(versionRow);
        }
        listColumn->addStretch(1);
        listPanel->addWidget(fadedScroll(list, listPanel), {});
        row->addWidget(listPanel, 0, Qt::AlignTop);

        auto* comparePanel = new ui::Panel(ui::Palette::surface, 0, this);
        comparePanel->setFixedHeight(260);
        m_comparison = new QTextEdit(comparePanel);
        m_comparison->setObjectName(QStringLiteral("comparison"));
        m_comparison->setReadOnly(true);
        // The comparison is read-only but selectable, so lines can be copied.
        m_comparison->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m_comparison->setFrameShape(QFrame::NoFrame);
        m_comparison->setFont(ui::Typo::monoSmall());
        m_comparison->setLineWrapMode(QTextEdit::WidgetWidth);
        m_comparison->document()->setDocumentMargin(10);
        m_comparison->viewport()->setAutoFillBackground(false);
        ui::scrollFade(*m_comparison, ui::Palette::surface, 60);
        comparePanel->addWidget(m_comparison, {});
        row->addWidget(comparePanel, 1, Qt::AlignTop);
        column->addLayout(row);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new ui::Button(QStringLiteral("Cancel"), ui::ButtonStyles::secondary, this);
    cancel->setObjectName(QStringLiteral("cancel"));
    m_restore = new ui::Button(QStringLiteral("Restore This Version"), ui::ButtonStyles::primary, this);
    m_restore->setObjectName(QStringLiteral("restore"));
    buttons->addWidget(cancel);
    buttons->addWidget(m_restore);
    column->addLayout(buttons);
    connect(cancel, &QAbstractButton::clicked, this, &SheetDialog::dismiss);
    connect(m_restore, &QAbstractButton::clicked, this, &VersionHistorySheet::restore);
    // Escape dismisses the sheet, just as Cancel does.
    setCancelAction([this] { SheetDialog::dismiss(); });
    // Return restores the chosen version, as the default button does; the
    // list (else Cancel) has the focus to begin with.
    setDefaultAction([this] {
        // When the picked version could not be read, Return does nothing.
        if (m_restore->isEnabled()) {
            restore();
        }
    });
    // The first focus goes to the selected row, clamped into range, or to Cancel when there are no
    // rows. A row getting focus would pick it, but it is already selected.
    setFirstFocus(m_rows.empty() ? static_cast<QWidget*>(cancel)
                                 : m_rows[std::min(m_state.selected().value_or(0), m_rows.size() - 1)]);
    // The first redraw sets the selection highlight, the Restore button's state and the comparison
    // text.
    redraw();
}

QString VersionHistorySheet::comparison() const
{
    // Without versions there is no comparison widget, so this returns an empty string.
    return m_comparison ? m_comparison->toPlainText() : QString();
}

void VersionHistorySheet::pick(std::size_t index)
{
    // The state ignores an index out of range, but redraw runs anyway.
    m_state.pick(index);
    redraw();
}

void VersionHistorySheet::restore()
{
    // A failed restore leaves the sheet open.
    if (m_state.restore()) {
        SheetDialog::dismiss();
    }
}

void VersionHistorySheet::changeEvent(QEvent* event)
{
    SheetDialog::changeEvent(event);
    // The comparison's colours are the appearance's.
    if (event->type() == QEvent::PaletteChange) {
        // Colours are baked into the character formats when the text is inserted, so a palette
        // change must rebuild the text.
        redraw();
    }
}

void VersionHistorySheet::redraw()
{
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        // A nullopt selection equals no index, so no row is highlighted.
        static_cast<VersionRow*>(m_rows[i])->setSelected(m_state.selected() == i);
    }
    m_restore->setEnabled(m_state.canRestore());
    if (!m_comparison) {
        return;
    }
    // The whole comparison is rebuilt on each redraw.
    m_comparison->clear();
    QTextCursor cursor(m_comparison->document());
    bool first = true;
    for (const auto& line : m_state.diff()) {
        const ui::DynamicColor& color = line.kind == DiffLine::Kind::added ? ui::Palette::successInk
            : line.kind == DiffLine::Kind::removed                         ? ui::Palette::danger
                                                                           : ui::Palette::muted;
        QTextCharFormat format;
        format.setForeground(ui::tokenColor(*this, color));
        format.setFont(ui::Typo::monoSmall());
        // A block is inserted only between lines, so the text never ends with an empty paragraph.
        if (!first) {
            cursor.insertBlock();
        }
        first = false;
        cursor.insertText(QString::fromStdString(line.text), format);
    }
}

} // namespace typlark::app
