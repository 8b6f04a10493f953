// SPDX-License-Identifier: GPL-3.0-or-later
// The keys every editor sheet answers alike, for someone on the keyboard:
// it opens with a control of its own focused, Escape and Ctrl+W close it,
// and Return presses the button the focus ring is on.
#include "SheetWidgetFixture.h"

#include "EventLoopWait.h"

#include <QAbstractButton>
#include <QTest>
#include <QUndoStack>

#include <functional>
#include <memory>

#include "app/editor/sheets/DeleteConfirmationSheet.h"
#include "app/editor/sheets/FindReplaceSheet.h"
#include "app/editor/sheets/GroupSettingsSheet.h"
#include "app/editor/sheets/IssuesSheet.h"
#include "app/editor/sheets/PacksSheet.h"
#include "app/editor/sheets/TagSheet.h"
#include "app/editor/sheets/VersionHistorySheet.h"

namespace typlark::test {
namespace {

class SheetKeysTest : public SheetWidgetTest {
protected:
    SheetKeysTest()
    {
        // The snippet is kept by value so its id can be read after the group takes it; the second
        // snippet only gives the group more than one member.
        auto snippet = makeSnippet("Sig", "sig", "Best regards");
        groupID = addGroup("Work", 1, {snippet, makeSnippet("Addr", "addr", "Home")});
        snippetID = snippet.id;
        // Moving the clock five minutes before the update, as the version-history tests do, leaves
        // the snippet with an earlier saved text, so the history sheet opens with a version to
        // show.
        clock.advance(std::chrono::minutes(5));
        auto changed = *store.snippet(snippetID);
        changed.content = "Kind regards";
        store.update(changed, clock.now());
        model->setGroupID(groupID);
    }

    // `make` builds a fresh sheet on each call, because each key press below closes and drops the
    // sheet it was sent to.
    struct Kind {
        const char* name;
        std::function<std::unique_ptr<app::SheetDialog>()> make;
    };

    // Seven kinds, each built on the same services, the same dismisser and `editor` as parent; the
    // history, delete and tag sheets all act on `snippetID`.
    std::vector<Kind> kinds()
    {
        return {
            {"group settings",
             [this] {
                 return std::make_unique<app::GroupSettingsSheet>(services(), groupID, nullptr, nullptr, dismisser(),
                                                                  &editor);
             }},
            {"packs", [this] { return std::make_unique<app::PacksSheet>(services(), dismisser(), &editor); }},
            {"history",
             [this] {
                 return std::make_unique<app::VersionHistorySheet>(services(), snippetID, dismisser(), &editor);
             }},
            {"delete",
             [this] {
                 return std::make_unique<app::DeleteConfirmationSheet>(services(), app::SnippetsDeletion{{snippetID}},
                                                                       dismisser(), &editor);
             }},
            {"find and replace",
             [this] { return std::make_unique<app::FindReplaceSheet>(services(), dismisser(), &editor); }},
            {"tags",
             [this] {
                 return std::make_unique<app::TagSheet>(services(), std::vector<core::Uuid>{snippetID}, dismisser(),
                                                        &editor);
             }},
            {"issues", [this] { return std::make_unique<app::IssuesSheet>(services(), dismisser(), &editor); }},
        };
    }

    // Shows the sheet and waits until it is the active window, as the
    // window manager makes it: its shortcuts (Escape, Ctrl+W) answer only
    // there.
    static bool showActive(QWidget& sheet)
    {
        // Showing alone is not enough: the window manager must also make the sheet active, and
        // that happens only as events run.
        sheet.show();
        sheet.activateWindow();
        // The result says whether the sheet ever became active; `settle` still runs afterwards so
        // queued redraws and deferred deletions are done before any key is sent.
        const bool active = waitUntil(runningEvents, [&] { return sheet.isActiveWindow(); });
        settle();
        return active;
    }

    core::Uuid groupID;
    core::Uuid snippetID;
};

TEST_F(SheetKeysTest, EverySheetOpensFocusedAndClosesOnEscapeAndCtrlW)
{
    struct Press {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // Seven kinds times two closers makes fourteen runs, each on its own sheet.
    const Press closers[] = {{"Escape", Qt::Key_Escape, Qt::NoModifier}, {"Ctrl+W", Qt::Key_W, Qt::ControlModifier}};
    for (const Kind& kind : kinds()) {
        for (const Press& press : closers) {
            SCOPED_TRACE(std::string(kind.name) + ", " + press.name);
            // `dismissed` keeps counting across the whole test, so each run compares against the
            // count taken just before its own sheet is built.
            const int before = dismissed;
            auto sheet = kind.make();
            ASSERT_TRUE(showActive(*sheet)) << "the sheet never became the active window";
            QWidget* focus = sheet->focusWidget();
            EXPECT_TRUE(focus && sheet->isAncestorOf(focus)) << "nothing of the sheet has the focus";
            // With no focused control, the key goes to the sheet itself, so the run still checks
            // whether the sheet closes instead of crashing on a null widget.
            QTest::keyClick(focus ? focus : sheet.get(), press.key, press.modifiers);
            // The dismissal may be queued, so events are run before the count is checked.
            settle();
            // Exactly one more dismissal, so a key that closes the sheet twice fails too.
            EXPECT_EQ(dismissed, before + 1);
        }
    }
}

// The delete question's ring is on Delete, and Return does what the ring
// shows; Tab to Cancel moves both.
TEST_F(SheetKeysTest, ReturnPressesTheButtonTheRingIsOn)
{
    {
        // The block scope destroys the sheet before the undo below, so the second sheet is the
        // only one alive.
        app::DeleteConfirmationSheet sheet(services(), app::SnippetsDeletion{{snippetID}}, dismisser(), &editor);
        ASSERT_TRUE(showActive(sheet)) << "the sheet never became the active window";
        auto* focused = qobject_cast<QAbstractButton*>(sheet.focusWidget());
        ASSERT_TRUE(focused);
        EXPECT_EQ(focused->text(), QStringLiteral("Delete"));
        QTest::keyClick(focused, Qt::Key_Return);
        // The fixture is new for each test, so the count starts at zero and this first press makes
        // it 1.
        EXPECT_EQ(dismissed, 1);
        EXPECT_FALSE(store.snippet(snippetID)) << "deleted";
    }
    // The deletion went onto the model's undo stack; undoing it brings the snippet back for the
    // Cancel half.
    model->undoStack().undo();
    ASSERT_TRUE(store.snippet(snippetID));
    {
        app::DeleteConfirmationSheet sheet(services(), app::SnippetsDeletion{{snippetID}}, dismisser(), &editor);
        ASSERT_TRUE(showActive(sheet)) << "the sheet never became the active window";
        for (auto* button : sheet.findChildren<QAbstractButton*>()) {
            if (button->text() == QStringLiteral("Cancel")) {
                // Giving focus with the Tab reason moves the focus ring just as pressing Tab to
                // Cancel would.
                button->setFocus(Qt::TabFocusReason);
            }
        }
        auto* focused = qobject_cast<QAbstractButton*>(sheet.focusWidget());
        ASSERT_TRUE(focused);
        EXPECT_EQ(focused->text(), QStringLiteral("Cancel"));
        QTest::keyClick(focused, Qt::Key_Return);
        // Cancel also dismisses the sheet, so the count rises from 1 to 2 even though nothing is
        // deleted.
        EXPECT_EQ(dismissed, 2);
        EXPECT_TRUE(store.snippet(snippetID)) << "Cancel was pressed, not Delete";
    }
}

} // namespace
} // namespace typlark::test
