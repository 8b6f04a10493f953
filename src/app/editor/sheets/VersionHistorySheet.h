// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <vector>

#include "app/editor/sheets/VersionHistoryState.h"
#include "app/windows/SheetDialog.h"

class QTextEdit;
class QVBoxLayout;

namespace typlark::ui {
class Button;
}

namespace typlark::app {

// The saved versions of one snippet, newest first and picked, the lines
// the picked one differs in from the current content, and "Restore This
// Version". "Cancel" (Escape) closes without change.
class VersionHistorySheet : public SheetDialog {
    Q_OBJECT
public:
    static constexpr int width = 640;

    VersionHistorySheet(SheetServices services, core::Uuid snippetID, std::function<void()> dismiss,
                        QWidget* editorWindow);

    VersionHistoryState& state() { return m_state; }
    // The comparison as shown.
    QString comparison() const;
    ui::Button* restoreButton() const { return m_restore; }
    // The version rows, newest first.
    const std::vector<QWidget*>& rows() const { return m_rows; }

    void pick(std::size_t index);
    void restore();

protected:
    void changeEvent(QEvent* event) override;

private:
    void redraw();

    VersionHistoryState m_state;
    std::vector<QWidget*> m_rows;
    QTextEdit* m_comparison = nullptr;
    ui::Button* m_restore;
};

} // namespace typlark::app
