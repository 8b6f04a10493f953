// SPDX-License-Identifier: GPL-3.0-or-later
#include "SheetWidgetFixture.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QUndoStack>

#include "app/editor/sheets/IssuesSheet.h"
#include "app/editor/sheets/PacksSheet.h"
#include "ui/Button.h"

namespace typlark::test {
namespace {

// Cards are rebuilt on later events, so the helper settles first. The lookup then finds the button
// that currently exists.
class PacksSheetTest : public SheetWidgetTest {
protected:
    ui::Button* button(QWidget& sheet, const QString& name)
    {
        settle();
        return sheet.findChild<ui::Button*>(name);
    }
};

// One pass through a pack's life: install, copy into "Mine", remove, and undo the removal through
// the model's undo stack.
TEST_F(PacksSheetTest, AddCopyRemoveAndUndoThroughTheCards)
{
    const auto own = addGroup("Mine", 1);
    store.editSettings([](core::Settings& s) { s.globalPrefix.assign(1, ';'); });
    app::PacksSheet sheet(services(), dismisser(), &editor);
    // 380 is the list height with the editor window at its fixture size.
    EXPECT_EQ(sheet.scrollHeight(), 380);
    shoot(sheet, QStringLiteral("sheet-packs"));

    ASSERT_TRUE(button(sheet, QStringLiteral("add:dates")));
    button(sheet, QStringLiteral("add:dates"))->click();
    settle();
    ASSERT_TRUE(store.installedPack("dates"));
    ASSERT_TRUE(button(sheet, QStringLiteral("copy:dates")));
    EXPECT_TRUE(button(sheet, QStringLiteral("copy:dates"))->isEnabled());
    shoot(sheet, QStringLiteral("sheet-packs-installed"));

    button(sheet, QStringLiteral("copy:dates"))->click();
    settle();
    // Copying fills "Mine" with exactly as many snippets as the pack ships.
    EXPECT_EQ(store.group(own)->snippets.size(), core::BuiltInPacks::dates().count());

    button(sheet, QStringLiteral("remove:dates"))->click();
    settle();
    EXPECT_FALSE(store.installedPack("dates"));
    EXPECT_TRUE(button(sheet, QStringLiteral("add:dates")));
    model->undoStack().undo();
    settle();
    EXPECT_TRUE(store.installedPack("dates"));
    EXPECT_TRUE(button(sheet, QStringLiteral("remove:dates")));

    // Return closes this sheet through the dismisser.
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(dismissed, 1);
}

// The card clicked stays where it was, its new button with the keyboard:
// the rebuilt cards must not scroll the list to some other card.
TEST_F(PacksSheetTest, TheClickedCardStaysInViewWithItsNewButtonFocused)
{
    // The sheet is made active so that keyboard focus can land on a button inside it.
    app::PacksSheet sheet(services(), dismisser(), &editor);
    sheet.show();
    QApplication::setActiveWindow(&sheet);
    settle();
    auto* list = sheet.findChild<QScrollArea*>(QStringLiteral("packList"));
    ASSERT_TRUE(list);
    // A button counts as in view only if it is visible and its whole rectangle, mapped into the
    // viewport's coordinates, lies inside the viewport.
    const auto inView = [&](const QString& name) {
        auto* b = button(sheet, name);
        if (!b || !b->isVisible()) {
            return false;
        }
        const QRect place(b->mapTo(list->viewport(), QPoint(0, 0)), b->size());
        return list->viewport()->rect().contains(place);
    };
    // The first click installs the pack and brings up its remove button; the second removes the
    // pack and brings back its add button.
    for (const auto& [click, next] : {std::pair{"add:dates", "remove:dates"}, {"remove:dates", "add:dates"}}) {
        SCOPED_TRACE(click);
        ASSERT_TRUE(inView(QString::fromLatin1(click)));
        QTest::mouseClick(button(sheet, QString::fromLatin1(click)), Qt::LeftButton);
        settle();
        settle();
        EXPECT_EQ(list->verticalScrollBar()->value(), 0);
        EXPECT_TRUE(inView(QString::fromLatin1(next)));
        EXPECT_EQ(QApplication::focusWidget(), button(sheet, QString::fromLatin1(next)));
    }
}

// An installed pack that gained a snippet it does not ship holds user content. The first remove
// only records which pack awaits confirmation and relabels its button. The second remove goes
// through.
TEST_F(PacksSheetTest, RemovingAPackThatHoldsOtherSnippetsAsksFirst)
{
    app::PacksSheet sheet(services(), dismisser(), &editor);
    sheet.add("dates");
    auto pack = *store.installedPack("dates");
    pack.snippets.push_back(makeSnippet("Mine", "mine"));
    store.update(pack);
    settle();
    sheet.remove("dates");
    EXPECT_TRUE(store.installedPack("dates"));
    EXPECT_EQ(sheet.confirming(), "dates");
    settle();
    ASSERT_TRUE(button(sheet, QStringLiteral("remove:dates")));
    EXPECT_EQ(button(sheet, QStringLiteral("remove:dates"))->text(), QStringLiteral("Remove Anyway"));
    shoot(sheet, QStringLiteral("sheet-packs-confirm"));
    sheet.remove("dates");
    EXPECT_FALSE(store.installedPack("dates"));
}

// copy still targets the group chosen before it was removed, and the sheet reports it.
TEST_F(PacksSheetTest, ACopyIntoAGroupThatWentSaysSo)
{
    const auto own = addGroup("Mine", 1);
    app::PacksSheet sheet(services(), dismisser(), &editor);
    sheet.add("dates");
    store.removeGroup(own);
    // The sheet has not redrawn yet: the click still names the old group.
    sheet.copy("dates");
    EXPECT_EQ(sheet.message(), QStringLiteral("That group is no longer in the library, so nothing was copied."));
}

// A 560-high editor cuts the list from 380 to 342.
TEST_F(PacksSheetTest, AShortEditorWindowShortensTheList)
{
    editor.resize(1240, 560);
    app::PacksSheet sheet(services(), dismisser(), &editor);
    EXPECT_EQ(sheet.scrollHeight(), 342);
}

class IssuesSheetTest : public SheetWidgetTest { };

// One same-trigger cluster and two shadowed clusters give three cards. Keeping b renames a, which
// is the only other member of its cluster.
TEST_F(IssuesSheetTest, KeepThisOneSettlesTheCardAndEscapeIsDone)
{
    const auto a = makeSnippet("Signature", "sig", "Best regards");
    const auto b = makeSnippet("Sign-off", "sig", "Cheers");
    const auto d = makeSnippet("Today", "d", "{date}");
    const auto date = makeSnippet("Date long", "date", "{date long}");
    auto packed = makeSnippet("Packed date", "d", "x");
    addGroup("Work", 1, {a, b, d, date});
    addGroup("Dates", 2, {packed}, true);
    matcher::ConflictCluster same;
    same.kind = matcher::ConflictCluster::Kind::sameTrigger;
    same.members = {a.id, b.id};
    matcher::ConflictCluster shadow;
    shadow.kind = matcher::ConflictCluster::Kind::shadowed;
    shadow.members = {d.id, date.id};
    shadow.culprit = d.id;
    matcher::ConflictCluster packShadow;
    packShadow.kind = matcher::ConflictCluster::Kind::shadowed;
    packShadow.members = {packed.id, date.id};
    packShadow.culprit = packed.id;
    // The sheet takes its cards from this list.
    link.clusterList = {same, shadow, packShadow};

    app::IssuesSheet sheet(services(), dismisser(), &editor);
    EXPECT_EQ(sheet.cardCount(), 3);
    EXPECT_EQ(sheet.height(), 560);
    EXPECT_TRUE(sheet.summary().startsWith(QStringLiteral("3 conflicts across ")));
    shoot(sheet, QStringLiteral("sheet-conflicts"));

    QWidget* row = sheet.findChild<QWidget*>(QStringLiteral("member:") + QString::fromStdString(b.id.toString()));
    ASSERT_TRUE(row);
    auto* keep = row->findChild<ui::Button*>(QStringLiteral("keep"));
    ASSERT_TRUE(keep);
    // The tooltip counts the members other than the kept one; here there is one.
    EXPECT_EQ(keep->toolTip(), QStringLiteral("The other 1 get a number added to their abbreviation"));
    // The list is narrowed before the click, so the rebuild that follows the keep sees only the
    // shadow cluster left.
    link.clusterList = {shadow};
    keep->click();
    settle();
    EXPECT_EQ(store.snippet(a.id)->abbreviation, "sig2");
    EXPECT_EQ(store.snippet(b.id)->abbreviation, "sig");
    EXPECT_EQ(sheet.cardCount(), 1);

    // Return does not close this sheet; only Escape does.
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(dismissed, 0);
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(dismissed, 1);
}

TEST_F(IssuesSheetTest, WithoutConflictsItSaysEverythingIsReachable)
{
    editor.resize(1240, 560);
    app::IssuesSheet sheet(services(), dismisser(), &editor);
    // As with the group settings sheet, the height is the editor's 560 minus 48.
    EXPECT_EQ(sheet.height(), 512);
    EXPECT_TRUE(sheet.showsEmptyState());
    EXPECT_EQ(sheet.summary(), QStringLiteral("Every abbreviation in your library is reachable."));
    shoot(sheet, QStringLiteral("sheet-conflicts-empty"));
}

// Show closes the sheet and points the model at the snippet's group and the snippet itself. The
// cluster's kind is left at its default.
TEST_F(IssuesSheetTest, ShowRevealsTheSnippetAndCloses)
{
    const auto a = makeSnippet("Signature", "sig");
    const auto b = makeSnippet("Sign-off", "sig");
    const auto group = addGroup("Work", 1, {a, b});
    matcher::ConflictCluster same;
    same.members = {a.id, b.id};
    link.clusterList = {same};
    app::IssuesSheet sheet(services(), dismisser(), &editor);
    QWidget* row = sheet.findChild<QWidget*>(QStringLiteral("member:") + QString::fromStdString(b.id.toString()));
    ASSERT_TRUE(row);
    row->findChild<ui::Button*>(QStringLiteral("show"))->click();
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(model->groupID(), group);
    EXPECT_EQ(model->snippetID(), b.id);
}

} // namespace
} // namespace typlark::test
