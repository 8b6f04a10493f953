// SPDX-License-Identifier: GPL-3.0-or-later
#include "SheetWidgetFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QUndoStack>

#include "app/editor/sheets/DeleteConfirmationSheet.h"
#include "app/editor/sheets/TagSheet.h"
#include "ui/Button.h"

namespace typlark::test {
namespace {

// Uses the widget fixture unchanged; `dismissed` counts calls to the dismisser.
class DeleteSheetTest : public SheetWidgetTest { };

TEST_F(DeleteSheetTest, ReturnDeletesAndCtrlZPutsTheSnippetsBackInPlace)
{
    const auto a = makeSnippet("A", "a");
    const auto b = makeSnippet("B", "b");
    const auto c = makeSnippet("C", "c");
    const auto group = addGroup("Work", 1, {a, b, c});
    model->setGroupID(group);
    // The model's sheet is set to the same confirmation, so the test can later see that confirming
    // clears it.
    model->setSheet(app::EditorSheet{app::EditorSheet::ConfirmDelete{app::SnippetsDeletion{{b.id, c.id}}}});
    app::DeleteConfirmationSheet sheet(services(), app::SnippetsDeletion{{b.id, c.id}}, dismisser(), &editor);
    EXPECT_EQ(sheet.question(), QStringLiteral("Delete 2 snippets?"));
    // The hint turns plural ("them") because two snippets are deleted.
    EXPECT_EQ(sheet.hint(), QStringLiteral("puts them back."));
    shoot(sheet, QStringLiteral("sheet-delete"));

    sheet.show();
    // Return confirms the deletion and dismisses the sheet in one press.
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(dismissed, 1);
    EXPECT_FALSE(model->sheet());
    // Of the three snippets, only a is left in the group.
    EXPECT_EQ(store.group(group)->snippets.size(), 1u);
    EXPECT_EQ(messages().back(), "deleted 2 snippet(s)");

    ASSERT_TRUE(model->undoStack().canUndo());
    // A single undo restores both snippets. They return at indices 1 and 2, behind a, where they
    // were before.
    model->undoStack().undo();
    const auto back = store.group(group)->snippets;
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[1].id, b.id);
    EXPECT_EQ(back[2].id, c.id);
}

TEST_F(DeleteSheetTest, EscapeCancelsAndAGoneGroupDeletesNothing)
{
    const auto group = addGroup("Work", 1, {makeSnippet("A", "a")});
    app::DeleteConfirmationSheet sheet(services(), app::GroupDeletion{group}, dismisser(), &editor);
    // With one snippet in the group, the question says "its snippet" in the singular.
    EXPECT_EQ(sheet.question(), QStringLiteral("Delete the group \u201CWork\u201D and its snippet?"));
    shoot(sheet, QStringLiteral("sheet-delete-group"));
    sheet.show();
    // Escape dismisses without deleting, so nothing goes onto the undo stack.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(dismissed, 1);
    EXPECT_TRUE(store.group(group));
    EXPECT_FALSE(model->undoStack().canUndo());

    // question() reads the store on every call. The rename below shows up without rebuilding the
    // sheet.
    app::DeleteConfirmationSheet again(services(), app::GroupDeletion{group}, dismisser(), &editor);
    auto renamed = *store.group(group);
    renamed.name = "Clients";
    store.update(renamed);
    EXPECT_EQ(again.question(),
              QStringLiteral("Delete the group \u201C"
                             "Clients\u201D and its snippet?"));
    store.removeGroup(group);
    // Once the group is gone, the question falls back to a wording that needs no name.
    EXPECT_EQ(again.question(), QStringLiteral("Delete this group?"));
    // Confirming the deletion of a group that no longer exists pushes nothing that could be
    // undone.
    again.confirm();
    EXPECT_FALSE(model->undoStack().canUndo());
}

class TagSheetTest : public SheetWidgetTest { };

TEST_F(TagSheetTest, GridFitsColumnsOfAtLeast120)
{
    // Columns are at least 120 wide. Below 120 there is still one column. 246 fits two while 245
    // fits one, so two columns need six more than twice 120.
    EXPECT_EQ(app::TagSheet::columnsFor(396), 3);
    EXPECT_EQ(app::TagSheet::columnsFor(119), 1);
    EXPECT_EQ(app::TagSheet::columnsFor(246), 2);
    EXPECT_EQ(app::TagSheet::columnsFor(245), 1);
}

TEST_F(TagSheetTest, ReturnInTheFieldAddsAndOnlyDoneCloses)
{
    auto a = makeSnippet("A", "a");
    auto b = makeSnippet("B", "b");
    addGroup("Work", 1, {a, b});
    app::TagSheet sheet(services(), {a.id, b.id}, dismisser(), &editor);
    shoot(sheet, QStringLiteral("sheet-tags-empty"));
    sheet.show();
    // A tag that none of the snippets carries has no checkbox.
    EXPECT_FALSE(sheet.box(QStringLiteral("invoices")));
    EXPECT_FALSE(sheet.addButton()->isEnabled());

    sheet.field()->setFocus();
    // Input of only spaces keeps Add disabled, and Return in the field then leaves the text as
    // typed and the sheet open.
    QTest::keyClicks(sheet.field(), QStringLiteral("   "));
    EXPECT_FALSE(sheet.addButton()->isEnabled());
    QTest::keyClick(sheet.field(), Qt::Key_Return);
    EXPECT_EQ(sheet.field()->text(), QStringLiteral("   "));
    EXPECT_EQ(dismissed, 0);

    sheet.field()->clear();
    // Surrounding spaces are trimmed, so the tag is stored as "invoices".
    QTest::keyClicks(sheet.field(), QStringLiteral("  invoices "));
    EXPECT_TRUE(sheet.addButton()->isEnabled());
    // Return in the field adds the tag to every snippet the sheet was given, clears the field and
    // keeps the sheet open.
    QTest::keyClick(sheet.field(), Qt::Key_Return);
    EXPECT_EQ(dismissed, 0);
    EXPECT_TRUE(sheet.field()->text().isEmpty());
    EXPECT_EQ(store.snippet(a.id)->tags(), (std::vector<std::string>{"invoices"}));
    EXPECT_EQ(store.snippet(b.id)->tags(), (std::vector<std::string>{"invoices"}));
    // The new checkbox appears only after pending events run.
    QApplication::processEvents();
    ASSERT_TRUE(sheet.box(QStringLiteral("invoices")));
    EXPECT_TRUE(sheet.box(QStringLiteral("invoices"))->isChecked());

    // Unchecking the last carrier takes the tag (and its box) away.
    sheet.box(QStringLiteral("invoices"))->click();
    QApplication::processEvents();
    EXPECT_TRUE(store.snippet(a.id)->tags().empty());
    EXPECT_FALSE(sheet.box(QStringLiteral("invoices")));

    sheet.setFocus();
    // Return on the sheet itself, not in the field, closes it through Done.
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(dismissed, 1);
}

TEST_F(TagSheetTest, ScreenshotWithTags)
{
    std::vector<core::Snippet> snippets;
    // Each snippet carries its own tag plus "work", giving eight distinct tags besides "work".
    for (const char* tag : {"Billing", "clients", "draft", "follow-up", "invoices", "legal", "personal", "work"}) {
        auto s = makeSnippet(tag);
        s.rare().tags = {tag, "work"};
        snippets.push_back(s);
    }
    addGroup("Work", 1, snippets);
    // The sheet gets only the first three snippets. "work" is carried by all three and shows
    // checked; "Billing" is carried by just one and shows unchecked.
    app::TagSheet sheet(services(), {snippets[0].id, snippets[1].id, snippets[2].id}, dismisser(), &editor);
    EXPECT_EQ(sheet.columns(), 3);
    ASSERT_TRUE(sheet.box(QStringLiteral("work")));
    EXPECT_TRUE(sheet.box(QStringLiteral("work"))->isChecked());
    EXPECT_FALSE(sheet.box(QStringLiteral("Billing"))->isChecked());
    shoot(sheet, QStringLiteral("sheet-tags"));
}

} // namespace
} // namespace typlark::test
