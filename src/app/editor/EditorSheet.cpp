// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/EditorSheet.h"

namespace typlark::app {

namespace {

// Inherits every lambda passed in and brings each call operator into scope, so std::visit calls
// the one whose parameter matches the active alternative.
template <typename... Ts> struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Deduction guide so Overloaded{...} takes its base types from the lambdas given.
template <typename... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

std::string EditorSheet::id() const
{
    // The key depends on the active kind; for Tags only the count is used, so a sheet for three
    // snippets gives "tags-3".
    return std::visit(Overloaded{
                          [](const GroupSettings& s) { return "group-" + s.groupID.toString(); },
                          [](const History& s) { return "history-" + s.snippetID.toString(); },
                          [](const Tags& s) { return "tags-" + std::to_string(s.snippetIDs.size()); },
                          [](const ConfirmDelete& s) {
                              // A group deletion returns early; any other deletion is read as a
                              // snippet list below.
                              if (const auto* group = std::get_if<GroupDeletion>(&s.deletion)) {
                                  return "delete-group-" + group->id.toString();
                              }
                              std::string text = "delete-";
                              // IDs are appended in stored order with no separator; an empty list
                              // yields just "delete-".
                              for (const auto& id : std::get<SnippetsDeletion>(s.deletion).ids) {
                                  text += id.toString();
                              }
                              return text;
                          },
                          [](const FindReplace&) { return std::string("find"); },
                          [](const Packs&) { return std::string("packs"); },
                          [](const Issues&) { return std::string("issues"); },
                      },
                      kind);
}

} // namespace typlark::app
