// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QListView>

namespace typlark::app {

class EditorModel;
class SnippetListModel;

// The rows of the snippet list. Qt's own selection is off: a click goes to
// the editor model with the modifiers held at that moment (Shift extends,
// Ctrl toggles), a drag carries the dragged snippet's id, and the context
// menu acts on the clicked snippet alone.
class SnippetListView : public QListView {
    Q_OBJECT
public:
    SnippetListView(EditorModel& model, SnippetListModel& rows, QWidget* parent = nullptr);

    // The main menu's Edit › Delete while the list has the focus.
    Q_INVOKABLE void deleteSelection();

    QMenu* makeContextMenu(int row, QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void startDrag(int row);

    EditorModel& m_model;
    SnippetListModel& m_rows;
    int m_pressRow = -1;
    QPoint m_pressAt;
    bool m_dragged = false;
};

} // namespace typlark::app
