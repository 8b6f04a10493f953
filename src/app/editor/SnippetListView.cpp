// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/SnippetListView.h"

#include "core/SnippetStore.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include "app/editor/EditorModel.h"
#include "app/editor/EditorSidebar.h"
#include "app/editor/SnippetListModel.h"
#include "app/editor/SnippetRowDelegate.h"
#include "ui/Paint.h"
#include "ui/Palette.h"

namespace typlark::app {

SnippetListView::SnippetListView(EditorModel& model, SnippetListModel& rows, QWidget* parent)
    : QListView(parent)
    , m_model(model)
    , m_rows(rows)
{
    setItemDelegate(new SnippetRowDelegate(this));
    // Qt's own selection is off; clicks are routed to EditorModel::select in mouseReleaseEvent.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(false);
    setMouseTracking(false);
    setDragEnabled(false); // our own drag: Qt's would select the row
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Snippets"));
    viewport()->setAutoFillBackground(false);
    // Last: the settings above lay the rows out again, and the first layout
    // is to read the rows after the window's first selection, not before.
    setModel(&rows);
}

void SnippetListView::paintEvent(QPaintEvent* event)
{
    {
        // The painter is scoped so it ends before QListView paints the same viewport.
        QPainter p(viewport());
        p.fillRect(viewport()->rect(), ui::tokenColor(*this, ui::Palette::surface));
    }
    QListView::paintEvent(event);
}

// The base handler is not called, so QListView never moves its current index or starts its own
// drag.
void SnippetListView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    // Only a left press arms a click or drag; any other button stores -1.
    m_pressRow = event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()).row() : -1;
    m_pressAt = event->position().toPoint();
    m_dragged = false;
    event->accept();
}

void SnippetListView::mouseMoveEvent(QMouseEvent* event)
{
    // A drag starts once per press, after the pointer moves the platform drag distance, measured
    // as a Manhattan length.
    if (m_pressRow >= 0 && !m_dragged && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - m_pressAt).manhattanLength() >= QApplication::startDragDistance()) {
        m_dragged = true;
        startDrag(m_pressRow);
    }
    event->accept();
}

void SnippetListView::mouseReleaseEvent(QMouseEvent* event)
{
    const int row = m_pressRow;
    m_pressRow = -1;
    // A click needs a left release on the same row that was pressed, with no drag in between.
    if (event->button() != Qt::LeftButton || m_dragged || row < 0
        || indexAt(event->position().toPoint()).row() != row) {
        return;
    }
    if (const core::Snippet* snippet = m_rows.snippetAt(row)) {
        const Qt::KeyboardModifiers held = event->modifiers();
        // Shift and Control are passed on as flags; EditorModel decides how they extend or toggle
        // the selection.
        m_model.select(snippet->id, held.testFlag(Qt::ShiftModifier), held.testFlag(Qt::ControlModifier));
    }
}

void SnippetListView::startDrag(int row)
{
    const core::Snippet* snippet = m_rows.snippetAt(row);
    if (!snippet) {
        return;
    }
    const QString id = QString::fromStdString(snippet->id.toString());
    // The id travels both as plain text and under the snippet drag type, so drop targets that
    // accept either can read it.
    auto* mime = new QMimeData;
    mime->setText(id);
    mime->setData(QString::fromLatin1(snippetDragMimeType), id.toUtf8());
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // exec blocks until the drag ends; Move is the default action, and Copy is also offered.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

QMenu* SnippetListView::makeContextMenu(int row, QWidget* parent)
{
    const core::Snippet* snippet = m_rows.snippetAt(row);
    if (!snippet) {
        // Returns null when no snippet is under the click, so contextMenuEvent shows nothing over
        // empty space.
        return nullptr;
    }
    const core::Uuid id = snippet->id;
    const auto* holder = m_model.holderInStore(id);
    // A snippet counts as read-only when the group holding it is read-only; that disables
    // Duplicate and Delete.
    const bool readOnly = holder && holder->readOnly;
    // Every item acts on the clicked snippet alone.
    const auto only = [this, id] {
        m_model.setSelection({id});
        m_model.setSnippetID(id);
    };
    auto* menu = new QMenu(parent);
    QAction* duplicate = menu->addAction(QStringLiteral("Duplicate"), this, [this, only] {
        only();
        m_model.duplicateSelection();
    });
    duplicate->setEnabled(!readOnly);
    QMenu* moveTo = menu->addMenu(QStringLiteral("Move to"));
    // Move targets are captured when the menu is built, not when it opens.
    for (const auto& group : m_model.moveTargets()) {
        moveTo->addAction(QString::fromStdString(group.name), this, [this, only, target = group.id] {
            only();
            m_model.move(target);
        });
    }
    menu->addAction(QStringLiteral("Tags\u2026"), this, [this, only, id] {
        only();
        m_model.setSheet(EditorSheet{EditorSheet::Tags{{id}}});
    });
    menu->addSeparator();
    QAction* remove = menu->addAction(QStringLiteral("Delete\u2026"), this, [this, only] {
        only();
        m_model.deleteSelection();
    });
    remove->setEnabled(!readOnly);
    return menu;
}

void SnippetListView::contextMenuEvent(QContextMenuEvent* event)
{
    const int row = indexAt(event->pos()).row();
    QMenu* menu = makeContextMenu(row, this);
    if (!menu) {
        return;
    }
    // The popup deletes itself once closed, since nothing else owns it after this event.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void SnippetListView::deleteSelection()
{
    // Does nothing when the selection is empty or read-only.
    if (!m_model.selection().empty() && !m_model.selectionIsReadOnly()) {
        m_model.deleteSelection();
    }
}

} // namespace typlark::app
