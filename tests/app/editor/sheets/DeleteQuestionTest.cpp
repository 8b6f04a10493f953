// SPDX-License-Identifier: GPL-3.0-or-later
#include "SheetFixture.h"

#include "app/editor/sheets/DeleteQuestion.h"

namespace typlark::test {
namespace {

class DeleteQuestionTest : public SheetTest { };

TEST_F(DeleteQuestionTest, AsksAboutWhatWillGo)
{
    // Both snippets have no label. The question uses the content "Hello", and with no content at
    // all it reads "Untitled".
    const auto hello = makeSnippet("", "", "Hello");
    const auto untitled = makeSnippet("", "", "");
    const auto sig = makeSnippet("Sig", "sig");
    const auto work = addGroup("Work", 1, {hello, untitled, sig});
    const auto empty = addGroup("Empty", 2);
    const auto single = addGroup("Single", 3, {makeSnippet("One")});
    std::vector<core::Snippet> twelve;
    for (int i = 0; i < 12; ++i) {
        // Labels n0 to n11, so the group holds twelve snippets.
        twelve.push_back(makeSnippet(std::to_string(i).insert(0, 1, 'n')));
    }
    const auto many = addGroup("Many", 4, twelve);
    const auto gone = core::Uuid::random();

    struct Case {
        app::Deletion deletion;
        std::string question;
        std::string hint;
    };
    // Only a deletion of several snippets makes the hint plural. Every group deletion reads "puts
    // it back", whatever its snippet count.
    const std::vector<Case> cases{
        {app::SnippetsDeletion{{hello.id}}, "Delete \u201CHello\u201D?", "puts it back."},
        {app::SnippetsDeletion{{untitled.id}}, "Delete \u201CUntitled\u201D?", "puts it back."},
        {app::SnippetsDeletion{{gone}}, "Delete \u201Cthis snippet\u201D?", "puts it back."},
        {app::SnippetsDeletion{{sig.id, hello.id}}, "Delete 2 snippets?", "puts them back."},
        {app::GroupDeletion{gone}, "Delete this group?", "puts it back."},
        {app::GroupDeletion{empty}, "Delete the group \u201CEmpty\u201D?", "puts it back."},
        {app::GroupDeletion{single}, "Delete the group \u201CSingle\u201D and its snippet?", "puts it back."},
        {app::GroupDeletion{many}, "Delete the group \u201CMany\u201D and its 12 snippets?", "puts it back."},
    };
    for (const auto& c : cases) {
        // A snippet id or group id that matches nothing still yields a question, with "this
        // snippet" or "this group" in place of a name.
        EXPECT_EQ(app::deleteQuestion(c.deletion, store), c.question);
        // The question is streamed as the failure label, since the hint alone does not tell the
        // cases apart.
        EXPECT_EQ(app::deleteUndoHint(c.deletion), c.hint) << c.question;
    }
    (void)work;
}

} // namespace
} // namespace typlark::test
