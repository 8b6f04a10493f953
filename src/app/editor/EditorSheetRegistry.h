// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>

#include "app/editor/EditorSheet.h"

namespace typlark::core {
class SnippetStore;
} // namespace typlark::core

namespace typlark::app {

class EditorModel;

// Which sheet a request is for, one value per kind of EditorSheet.
enum class EditorSheetCase {
    groupSettings,
    history,
    tags,
    confirmDelete,
    findReplace,
    packs,
    issues,
};
inline constexpr std::size_t editorSheetCaseCount = 7;

EditorSheetCase sheetCase(const EditorSheet& sheet);

// What a sheet is made with: the model, the library, the request (with its
// ids), the editor window to hang from, and the closure that closes it (it
// clears the model's sheet; the host then deletes the dialog).
struct EditorSheetContext {
    EditorModel& model;
    core::SnippetStore& store;
    const EditorSheet& sheet;
    QWidget* parent = nullptr;
    std::function<void()> dismiss;
};

// The sheets the editor can show, one factory per case. The host asks it each
// time the model's sheet changes; a case with no factory is cleared again, so
// the model never says a sheet is up that nobody shows. A factory answers a
// dialog not yet shown (the host opens it window-modal), or null to refuse.
class EditorSheetRegistry {
public:
    using Factory = std::function<std::unique_ptr<QDialog>(const EditorSheetContext&)>;

    // Replaces the factory of a case; an empty function removes it.
    void add(EditorSheetCase sheetCase, Factory factory);
    bool has(EditorSheetCase sheetCase) const;
    std::unique_ptr<QDialog> make(const EditorSheetContext& context) const;

private:
    std::array<Factory, editorSheetCaseCount> m_factories;
};

} // namespace typlark::app
