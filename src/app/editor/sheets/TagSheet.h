// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <vector>

#include "app/editor/sheets/SheetServices.h"
#include "app/editor/sheets/TagState.h"
#include "app/windows/SheetDialog.h"
#include "core/Signal.h"

class QCheckBox;
class QGridLayout;
class QLineEdit;
class QScrollArea;

namespace typlark::ui {
class Button;
class Panel;
} // namespace typlark::ui

namespace typlark::app {

// Sets the tags of the chosen snippets: a box per library tag, checked when
// every chosen snippet carries it, and a field that adds a new one to all.
// Every click is in the library at once; "Done" (Return) closes.
class TagSheet : public SheetDialog {
    Q_OBJECT
public:
    static constexpr int width = 460;
    static constexpr int columnMinimum = 120;
    static constexpr int spacing = 6;

    TagSheet(SheetServices services, std::vector<core::Uuid> snippetIDs, std::function<void()> dismiss,
             QWidget* editorWindow);

    // The columns of a grid this wide.
    static int columnsFor(int width);

    QLineEdit* field() const { return m_field; }
    ui::Button* addButton() const { return m_add; }
    // The box of a tag, by the spelling the library lists.
    QCheckBox* box(const QString& tag) const;
    int columns() const { return m_columns; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Reads the library again (queued after each change of it).
    void refresh();

private:
    void add();
    void rebuildGrid(const std::vector<std::string>& tags);

    TagState m_state;
    QLineEdit* m_field;
    ui::Button* m_add;
    ui::Panel* m_panel;
    QScrollArea* m_scroll;
    QWidget* m_grid;
    QGridLayout* m_gridLayout;
    QWidget* m_none;
    int m_columns = 1;
    bool m_refreshQueued = false;
    std::vector<std::string> m_shownTags;
    std::map<QString, QCheckBox*> m_boxes;
    core::Subscription m_storeSubscription;
};

} // namespace typlark::app
