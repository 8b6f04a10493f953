// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/EditorSheetRegistry.h"

#include <type_traits>
#include <variant>

namespace typlark::app {

EditorSheetCase sheetCase(const EditorSheet& sheet)
{
    // Maps each alternative of the variant to its case value.
    return std::visit(
        [](const auto& kind) {
            using T = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<T, EditorSheet::GroupSettings>) {
                return EditorSheetCase::groupSettings;
            } else if constexpr (std::is_same_v<T, EditorSheet::History>) {
                return EditorSheetCase::history;
            } else if constexpr (std::is_same_v<T, EditorSheet::Tags>) {
                return EditorSheetCase::tags;
            } else if constexpr (std::is_same_v<T, EditorSheet::ConfirmDelete>) {
                return EditorSheetCase::confirmDelete;
            } else if constexpr (std::is_same_v<T, EditorSheet::FindReplace>) {
                return EditorSheetCase::findReplace;
            } else if constexpr (std::is_same_v<T, EditorSheet::Packs>) {
                return EditorSheetCase::packs;
            } else {
                // Any alternative not named above fails this assertion at compile time instead of
                // silently being treated as issues.
                static_assert(std::is_same_v<T, EditorSheet::Issues>);
                return EditorSheetCase::issues;
            }
        },
        sheet.kind);
}

void EditorSheetRegistry::add(EditorSheetCase sheetCase, Factory factory)
{
    // The enum's values 0 to 6 index the array of editorSheetCaseCount entries; for example, tags
    // lands in slot 2. Assigning replaces whatever factory was there.
    m_factories[static_cast<std::size_t>(sheetCase)] = std::move(factory);
}

bool EditorSheetRegistry::has(EditorSheetCase sheetCase) const
{
    // An empty std::function converts to false, so a case never added, or added empty, answers
    // false.
    return static_cast<bool>(m_factories[static_cast<std::size_t>(sheetCase)]);
}

std::unique_ptr<QDialog> EditorSheetRegistry::make(const EditorSheetContext& context) const
{
    const Factory& factory = m_factories[static_cast<std::size_t>(sheetCase(context.sheet))];
    // No factory gives null, just as a factory that refuses does. The host treats both alike and
    // clears the model's sheet.
    return factory ? factory(context) : nullptr;
}

} // namespace typlark::app
