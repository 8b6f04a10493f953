// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace typlark::ui {
class Button;
class TokenLabel;
} // namespace typlark::ui

namespace typlark::app {

class ColumnHeader;
class EditorModel;
class SnippetListModel;
class SnippetListView;
class SymbolButton;

// The editor's middle column: the header (group name or "All Snippets",
// the count of rows, the sort, the gear of a shown group), the bulk bar
// while two or more snippets are selected, and the rows or the empty-state
// text.
class SnippetListColumn : public QWidget {
public:
    explicit SnippetListColumn(EditorModel& model, QWidget* parent = nullptr);

    ColumnHeader* header() const { return m_header; }
    SymbolButton* groupSettingsButton() const { return m_gear; }
    QWidget* bulkBar() const { return m_bulk; }
    QToolButton* bulkMoveButton() const { return m_bulkMove; }
    ui::Button* bulkTagsButton() const { return m_bulkTags; }
    ui::Button* bulkDeleteButton() const { return m_bulkDelete; }
    SnippetListView* view() const { return m_view; }
    SnippetListModel* rows() const { return m_rows; }
    QString emptyText() const;
    bool showsEmptyText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void refreshBulkBar();

    EditorModel& m_model;
    ColumnHeader* m_header = nullptr;
    SymbolButton* m_gear = nullptr;
    QWidget* m_bulk = nullptr;
    QWidget* m_bulkRule = nullptr;
    ui::TokenLabel* m_bulkCount = nullptr;
    QToolButton* m_bulkMove = nullptr;
    ui::Button* m_bulkTags = nullptr;
    ui::Button* m_bulkDelete = nullptr;
    SnippetListModel* m_rows = nullptr;
    SnippetListView* m_view = nullptr;
    ui::TokenLabel* m_empty = nullptr;
};

} // namespace typlark::app
