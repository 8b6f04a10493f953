// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "app/editor/EditorSheet.h"

namespace typlark::core {
class SnippetStore;
}

namespace typlark::app {

// "Delete “Sig”?", "Delete 2 snippets?", "Delete the group “Work” and its
// 12 snippets?": what the delete confirmation asks, from the library as it
// is now (a subject that has gone reads "this snippet" or "this group").
std::string deleteQuestion(const Deletion& deletion, const core::SnippetStore& store);
// "puts them back." for two snippets or more, "puts it back." otherwise.
std::string deleteUndoHint(const Deletion& deletion);

} // namespace typlark::app
