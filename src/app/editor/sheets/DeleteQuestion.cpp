// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/SnippetStore.h"

#include "app/editor/sheets/DeleteQuestion.h"

namespace typlark::app {

namespace {

// Curly quotes put around a snippet's label or a group's name in the question.
const std::string openQuote = "\u201C";
const std::string closeQuote = "\u201D";

} // namespace

std::string deleteQuestion(const Deletion& deletion, const core::SnippetStore& store)
{
    // Any count other than one gives a count question, e.g. "Delete 3 snippets?".
    if (const auto* snippets = std::get_if<SnippetsDeletion>(&deletion)) {
        if (snippets->ids.size() != 1) {
            return "Delete " + std::to_string(snippets->ids.size()) + " snippets?";
        }
        // A single snippet the store no longer holds reads "Delete “this snippet”?".
        const auto found = store.snippet(snippets->ids.front());
        return "Delete " + openQuote + (found ? found->displayLabel() : std::string("this snippet")) + closeQuote + "?";
    }
    // Any deletion that is not of snippets is read here as a group deletion.
    const auto group = store.group(std::get<GroupDeletion>(deletion).id);
    if (!group) {
        return "Delete this group?";
    }
    const std::string named = "Delete the group " + openQuote + group->name + closeQuote;
    // Wording follows the group's current size. Zero gives "Delete the group “Work”?", one gives
    // "... and its snippet?", and twelve gives "... and its 12 snippets?".
    switch (group->snippets.size()) {
    case 0:
        return named + "?";
    case 1:
        return named + " and its snippet?";
    default:
        return named + " and its " + std::to_string(group->snippets.size()) + " snippets?";
    }
}

std::string deleteUndoHint(const Deletion& deletion)
{
    const auto* snippets = std::get_if<SnippetsDeletion>(&deletion);
    // Only a snippets deletion with two ids or more takes the plural. One snippet and a whole
    // group both read "puts it back.".
    return snippets && snippets->ids.size() >= 2 ? "puts them back." : "puts it back.";
}

} // namespace typlark::app
