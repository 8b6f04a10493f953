// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <vector>

#include "app/editor/EditorLinks.h"
#include "core/Uuid.h"

class QMenu;
class QVBoxLayout;

namespace typlark::app {

class ColumnHeader;
class EditorModel;
class SidebarRow;
class SymbolButton;

// The MIME type of a snippet dragged from the list: its id as text. Group
// rows take only this, so text from other applications moves nothing.
inline constexpr const char* snippetDragMimeType = "application/x-typlark-snippet-ids";

// The editor's left column: the "Library" header with the groups' sort and
// "+", All Snippets, the groups in the chosen order with counts and conflict
// badges (click shows, context menu, drop moves), then Trigger Conflicts
// while any, Packs, Suggestions, Expansion Log and Statistics.
class EditorSidebar : public QWidget {
public:
    EditorSidebar(EditorModel& model, EditorLinks links, QWidget* parent = nullptr);

    // Re-reads the model and the library.
    void refresh();

    SymbolButton* newGroupButton() const { return m_newGroup; }
    SidebarRow* allSnippetsRow() const { return m_all; }
    const std::vector<SidebarRow*>& groupRows() const { return m_groupRows; }
    // The fixed rows below the groups, by title.
    SidebarRow* row(const QString& title) const;
    ColumnHeader* header() const { return m_header; }

    // The context menu of a group row, as shown.
    void showGroupMenu(const core::Uuid& groupID, const QPoint& globalPos);
    QMenu* makeGroupMenu(const core::Uuid& groupID, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void scheduleRefresh();

    EditorModel& m_model;
    EditorLinks m_links;
    ColumnHeader* m_header = nullptr;
    SymbolButton* m_newGroup = nullptr;
    SidebarRow* m_all = nullptr;
    QWidget* m_groupList = nullptr;
    QVBoxLayout* m_groupColumn = nullptr;
    std::vector<SidebarRow*> m_groupRows;
    SidebarRow* m_conflicts = nullptr;
    SidebarRow* m_packs = nullptr;
    SidebarRow* m_suggestions = nullptr;
    SidebarRow* m_log = nullptr;
    SidebarRow* m_statistics = nullptr;
    bool m_refreshQueued = false;
    core::Subscription m_suggestionsWatch;
};

} // namespace typlark::app
