// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>

#include <functional>
#include <optional>
#include <string>

#include "app/windows/ScrollingSheet.h"

namespace typlark::app {

class ExportModel;

// The export sheet: a window-modal dialog on the editor window, 520 wide:
// the format, the groups to write, the result of the last write.
class ExportSheet : public ScrollingSheet {
public:
    ExportSheet(ExportModel& model, std::function<void()> dismiss, QWidget* parent = nullptr);
    ~ExportSheet() override;

    static constexpr int sheetWidth = 520;

private:
    void rebuild();

    ExportModel& m_model;
    QWidget* m_header = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_footer = nullptr;
    // The note last brought into view.
    std::optional<std::string> m_noteSeen;
};

} // namespace typlark::app
