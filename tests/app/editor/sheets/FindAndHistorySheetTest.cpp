// SPDX-License-Identifier: GPL-3.0-or-later
#include "SheetWidgetFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include "../../../core/SlowPattern.h"
#include "WaitUntil.h"
#include "app/editor/sheets/FindReplaceSheet.h"
#include "app/editor/sheets/VersionHistorySheet.h"
#include "ui/Button.h"
#include "ui/DeckSelect.h"

namespace typlark::test {
namespace {

// Adds a wait for background searches to the widget fixture.
class FindReplaceSheetTest : public SheetWidgetTest {
protected:
    // Until the sheet shows the hits of the last search (a long one answers
    // through the scheduler).
    void searched(app::FindReplaceSheet& sheet)
    {
        // Polls every 2 ms for up to 60 s. Each pass runs the scheduler's pending tasks and Qt
        // events so an answer from another thread can reach the sheet.
        test::waitUntil(
            [&] {
                if (!sheet.state().searching()) {
                    return true;
                }
                scheduler.runPending();
                QApplication::processEvents();
                return false;
            },
            std::chrono::seconds(60), std::chrono::milliseconds(2));
        // Fails the test if the search was still running when the time ran out.
        ASSERT_FALSE(sheet.state().searching());
    }
};

TEST_F(FindReplaceSheetTest, TypingSearchesTickingCountsAndReplaceWrites)
{
    const auto a = makeSnippet("Greeting", "hi", "Hello from Typlark.\nTyplark says hi.");
    const auto b = makeSnippet("Sign-off", "bye", "Typlark wishes you well");
    const auto c = makeSnippet("Other", "o", "Nothing here");
    const auto work = addGroup("Work", 1, {a, b, c});
    model->setGroupID(work);
    app::FindReplaceSheet sheet(services(), dismisser(), &editor);
    // The group picker opens on the group chosen in the sidebar by setGroupID.
    EXPECT_EQ(sheet.groupSelect()->current(), QStringLiteral("Work"));
    EXPECT_EQ(sheet.emptyMessage(), QStringLiteral("Type something to find."));
    // With no search yet, the summary is a single space.
    EXPECT_EQ(sheet.summary(), QStringLiteral(" "));
    EXPECT_FALSE(sheet.replaceButton()->isEnabled());
    shoot(sheet, QStringLiteral("sheet-find-empty"));

    sheet.show();
    QTest::keyClicks(sheet.findField(), QStringLiteral("Typlark"));
    QTest::keyClicks(sheet.replaceField(), QStringLiteral("Larkspur"));
    searched(sheet);
    // Only a and b contain "Typlark"; a has two occurrences but is still a single row.
    ASSERT_EQ(sheet.hitModel().rowCount(), 2);
    EXPECT_EQ(sheet.summary(), QStringLiteral("2 of 2 chosen"));
    EXPECT_EQ(sheet.replaceButton()->text(), QStringLiteral("Replace 2"));
    // The excerpt shows the text as it would read after the replacement, with the line feed shown
    // as a space.
    EXPECT_EQ(sheet.hitModel().excerpt(0), QStringLiteral("Hello from Larkspur. Larkspur says hi."));
    shoot(sheet, QStringLiteral("sheet-find"));

    // Untick the second row with a click on its box.
    QListView* list = sheet.hitList();
    const QRect second = list->visualRect(sheet.hitModel().index(1));
    // Clicks the centre of the checkbox rect the delegate computes for row 1, which unticks b.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, app::FindReplaceHitDelegate::boxRect(second).center());
    EXPECT_EQ(sheet.summary(), QStringLiteral("1 of 2 chosen"));
    EXPECT_EQ(sheet.replaceButton()->text(), QStringLiteral("Replace 1"));

    // Return does nothing here; the button replaces.
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(store.snippet(a.id)->content, "Hello from Typlark.\nTyplark says hi.");
    sheet.replaceButton()->click();
    searched(sheet);
    // Only a, the ticked row, is rewritten; both of its occurrences are replaced.
    EXPECT_EQ(store.snippet(a.id)->content, "Hello from Larkspur.\nLarkspur says hi.");
    EXPECT_EQ(store.snippet(b.id)->content, "Typlark wishes you well");
    // The count is of occurrences, 2, inside 1 field, matching the log line below.
    EXPECT_EQ(sheet.appliedText(), QStringLiteral("2 replacements made."));
    // After a replacement the close button reads Done.
    EXPECT_EQ(sheet.closeButton()->text(), QStringLiteral("Done"));
    EXPECT_EQ(messages().back(), "find and replace: 2 replacement(s) in 1 field(s)");
    // The search ran again: only the unticked one is left.
    EXPECT_EQ(sheet.hitModel().rowCount(), 1);
    shoot(sheet, QStringLiteral("sheet-find-replaced"));

    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(dismissed, 1);
}

TEST_F(FindReplaceSheetTest, AnInvalidPatternShowsInTheWarningColour)
{
    addGroup("Work", 1, {makeSnippet("A", "a", "x")});
    app::FindReplaceSheet sheet(services(), dismisser(), &editor);
    // Options are looked up by their visible label.
    sheet.option(QStringLiteral("Regular expression"))->setChecked(true);
    // setText rather than typing, so the sheet sees the whole invalid pattern at once.
    sheet.findField()->setText(QStringLiteral("("));
    EXPECT_EQ(sheet.emptyMessage(), QStringLiteral("That is not a valid regular expression."));
    // With no hits the button still shows a count, 0, and stays disabled.
    EXPECT_EQ(sheet.replaceButton()->text(), QStringLiteral("Replace 0"));
    EXPECT_FALSE(sheet.replaceButton()->isEnabled());
    shoot(sheet, QStringLiteral("sheet-find-invalid"));
}

TEST_F(FindReplaceSheetTest, FiveThousandHitsAreAllListed)
{
    std::vector<core::Snippet> snippets;
    // Every one of the 5000 contents contains "needle" once, so every snippet is a hit.
    for (int i = 0; i < 5000; ++i) {
        const std::string n = std::to_string(i);
        snippets.push_back(
            makeSnippet(std::string("S").append(n), std::string("s").append(n), std::string("needle ").append(n)));
    }
    addGroup("Big", 1, snippets);
    app::FindReplaceSheet sheet(services(), dismisser(), &editor);
    sheet.show();
    sheet.findField()->setText(QStringLiteral("needle"));
    searched(sheet);
    EXPECT_EQ(sheet.hitModel().rowCount(), 5000);
    EXPECT_EQ(sheet.summary(), QStringLiteral("5000 of 5000 chosen"));
    // Scrolls to the end so the last rows are laid out and painted.
    sheet.hitList()->scrollToBottom();
    QApplication::processEvents();
}

// A search that takes long leaves the sheet answering: it says it is
// searching, takes keys meanwhile, and ends with the sentence in the
// warning colour.
TEST_F(FindReplaceSheetTest, ALongSearchLeavesTheSheetAnsweringAndEndsWithTheSentence)
{
    // Each content is longestSearchableRun() letters 'a' and a 'b', paired below with
    // slowPattern().find in regex mode.
    const std::size_t run = longestSearchableRun();
    std::vector<core::Snippet> snippets;
    for (int i = 0; i < 400; ++i) {
        const std::string n = std::to_string(i);
        snippets.push_back(
            makeSnippet(std::string("S").append(n), std::string("s").append(n), std::string(run, 'a') + "b"));
    }
    addGroup("Slow", 1, snippets);
    app::FindReplaceSheet sheet(services(), dismisser(), &editor);
    sheet.show();
    sheet.option(QStringLiteral("Regular expression"))->setChecked(true);
    sheet.findField()->setText(QString::fromStdString(slowPattern().find));
    // The sheet reports searching right after the text is set, so the search has not finished
    // inside setText.
    ASSERT_TRUE(sheet.state().searching());
    EXPECT_EQ(sheet.emptyMessage(), QStringLiteral("Searching\u2026"));
    EXPECT_FALSE(sheet.replaceButton()->isEnabled());
    shoot(sheet, QStringLiteral("sheet-find-searching"));
    // Keys still reach the sheet while it searches.
    QTest::keyClicks(sheet.replaceField(), QStringLiteral("zz"));
    EXPECT_EQ(sheet.replaceField()->text(), QStringLiteral("zz"));
    searched(sheet);
    // The search ends with the warning sentence and no hits.
    EXPECT_EQ(sheet.emptyMessage(), QStringLiteral("That pattern takes too long to search."));
    EXPECT_EQ(sheet.hitModel().rowCount(), 0);
    shoot(sheet, QStringLiteral("sheet-find-too-long"));
}

class HistorySheetTest : public SheetWidgetTest {
protected:
    // Builds a snippet and updates it twice, five minutes apart, so two earlier versions are on
    // record.
    HistorySheetTest()
    {
        auto snippet = makeSnippet("Sig", "sig", "Best regards\nAda");
        addGroup("Work", 1, {snippet});
        id = snippet.id;
        for (const char* content : {"Kind regards\nAda", "Kind regards\nAda Lovelace"}) {
            clock.advance(std::chrono::minutes(5));
            auto stored = *store.snippet(id);
            stored.content = content;
            // Each update is stamped with the advanced clock time.
            store.update(stored, clock.now());
        }
    }
    core::Uuid id;
};

TEST_F(HistorySheetTest, ComparesThePickedVersionAndRestoresIt)
{
    app::VersionHistorySheet sheet(services(), id, dismisser(), &editor);
    // Two rows for the two earlier versions.
    ASSERT_EQ(sheet.rows().size(), 2u);
    // Row 0, the newest earlier version "Kind regards\nAda", is picked. Lines only in the current
    // text get "+", lines only in the picked version get "-", and shared lines are left out.
    EXPECT_EQ(sheet.comparison(), QStringLiteral("+ Ada Lovelace\n- Ada"));
    EXPECT_TRUE(sheet.restoreButton()->isEnabled());
    shoot(sheet, QStringLiteral("sheet-history"));

    QTest::mouseClick(sheet.rows()[1], Qt::LeftButton);
    EXPECT_EQ(sheet.state().selected(), 1u);
    // Row 1 is the oldest version, so both of its lines differ from the current text.
    EXPECT_EQ(sheet.comparison(), QStringLiteral("+ Kind regards\n+ Ada Lovelace\n- Best regards\n- Ada"));
    // Return presses the default, Restore.
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(store.snippet(id)->content, "Best regards\nAda");
}

TEST_F(HistorySheetTest, NoVersionsExplainWhatIsKept)
{
    auto fresh = makeSnippet("Fresh", "fr", "new");
    // Added straight to the same group and never updated, so it has no earlier versions.
    store.add(fresh, store.groupContaining(id)->id);
    app::VersionHistorySheet sheet(services(), fresh.id, dismisser(), &editor);
    EXPECT_TRUE(sheet.rows().empty());
    // With no rows there is nothing to restore, so Restore is disabled.
    EXPECT_FALSE(sheet.restoreButton()->isEnabled());
    shoot(sheet, QStringLiteral("sheet-history-empty"));
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(dismissed, 1);
}

} // namespace
} // namespace typlark::test
