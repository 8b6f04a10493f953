// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <optional>

#include "app/windows/ScrollingSheet.h"
#include "core/Date.h"

class QLabel;
class QVBoxLayout;
class QHBoxLayout;

namespace typlark::app {

class ImportModel;

// The import sheet: a window-modal dialog on the editor window, 600 wide,
// showing the import model's stage — choosing a source, the preview with the
// choice of how the abbreviations fire, the result. Writes the model's
// source, keepLiterally and window; everything else is the model's.
class ImportSheet : public ScrollingSheet {
public:
    ImportSheet(ImportModel& model, std::function<void()> dismiss, QWidget* parent = nullptr);
    ~ImportSheet() override;

    static constexpr int sheetWidth = 600;

    // The icon that stands for the other expander: the file's own icon when
    // the path exists, else the "arrow.down.doc" symbol.
    static QIcon textExpanderIcon(const std::optional<std::filesystem::path>& path);
    // "Mar 14" in the current year, "Mar 14, 2024" otherwise (the locale's
    // MMMd and yMMMd); the process locale and zone when the names are empty.
    static QString stamp(core::Date date, core::Date now, const std::string& locale = {},
                         const std::string& timeZone = {});

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void buildHeader();
    void buildChoosing(QVBoxLayout& column);
    void buildPreview(QVBoxLayout& column);
    void buildDone(QVBoxLayout& column);
    void buildFooter();

    ImportModel& m_model;
    QWidget* m_header = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_footer = nullptr;
    bool m_appeared = false;
};

} // namespace typlark::app
