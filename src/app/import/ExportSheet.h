// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>

#include <functional>
#include <optional>
#include <string>

#include "app/editor/sheets/SheetDialog.h"

class QAbstractButton;
class QScrollArea;
class QVBoxLayout;

namespace typlark::app {

class ExportModel;
class SheetHost;

// The export sheet: a window-modal dialog on the editor window, 520 wide:
// the format, the groups to write, the result of the last write.
class ExportSheet : public SheetDialog {
public:
    ExportSheet(ExportModel& model, std::function<void()> dismiss, QWidget* parent = nullptr);
    ~ExportSheet() override;

    static constexpr int sheetWidth = 520;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void refit();

    ExportModel& m_model;
    std::optional<int> m_parentHeight;
    SheetHost* m_host = nullptr;
    QVBoxLayout* m_root = nullptr;
    QWidget* m_header = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_footer = nullptr;
    // What Return presses when no push button has the focus.
    QPointer<QAbstractButton> m_default;
    // The note last brought into view.
    std::optional<std::string> m_noteSeen;
};

} // namespace typlark::app
