// SPDX-License-Identifier: GPL-3.0-or-later
// The editor inside the application controller: the openers, the main
// menu's "New Group", and the draft written at quit and at session end.
#include "ShellFixture.h"

#include <QAction>
#include <QDialog>
#include <QMenuBar>

#include <fstream>
#include <sstream>

#include "app/editor/SnippetEditorArea.h"
#include "core/SnippetStore.h"

using namespace typlark;

namespace {

class EditorShell : public test::ShellFixture {
protected:
    // The controller is made and started before any test touches the editor area.
    app::AppController& started()
    {
        auto& c = make();
        c.start();
        return c;
    }
    app::SnippetEditorArea& area()
    {
        // The cast failing throws, so a missing or differently typed area stops the test with a
        // message rather than dereferencing null.
        auto* editor = dynamic_cast<app::SnippetEditorArea*>(controller->area(app::AreaKind::editor));
        if (!editor) {
            throw std::runtime_error("no editor area");
        }
        return *editor;
    }
    // Only valid once the editor is open: before showEditor the area has no controller, as the
    // first test checks.
    app::EditorModel& model() { return area().controller()->model(); }

    std::string groupFile(const core::Uuid& id) const
    {
        // The group's file path comes from the store layout under the fixture's root. The whole
        // file is read, so a test can look for text that reached disk.
        std::ifstream in(core::StoreLayout(root()).groupFile(id));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // A snippet of the sample library and its group.
    std::pair<core::Uuid, core::Uuid> someSnippet()
    {
        // Takes the first non-empty group that isn't read-only, in the store's order, since the
        // tests below edit the snippet they get.
        for (const auto& group : controller->store().orderedGroups()) {
            if (!group.snippets.empty() && !group.readOnly) {
                return {group.snippets.front().id, group.id};
            }
        }
        throw std::runtime_error("no snippet in the sample library");
    }
};

TEST_F(EditorShell, TheOpenersReachOneEditor)
{
    auto& c = started();
    // Starting the controller doesn't create the editor; the first showEditor does.
    EXPECT_FALSE(area().controller());
    c.showEditor(std::nullopt);
    ASSERT_TRUE(area().controller());
    auto* window = &area().controller()->window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->findChild<QMenuBar*>());

    const auto [snippet, group] = someSnippet();
    // A second opener reuses the same window and moves the model to the snippet and its group.
    c.showEditor(snippet);
    EXPECT_EQ(&area().controller()->window(), window);
    EXPECT_EQ(model().snippetID(), snippet);
    EXPECT_EQ(model().groupID(), group);

    // Stand-ins for the sheets, which the shell only asks for.
    for (auto sheetCase : {app::EditorSheetCase::findReplace, app::EditorSheetCase::issues}) {
        // Each case gets a factory that builds a bare dialog, so the host keeps the request in the
        // model rather than clearing it as an unserved case.
        area().controller()->sheetRegistry().add(sheetCase, [](const app::EditorSheetContext& context) {
            return std::make_unique<QDialog>(context.parent);
        });
    }
    c.handleOpenRequest(std::string("find"));
    ASSERT_TRUE(model().sheet());
    EXPECT_EQ(model().sheet()->id(), "find");
    c.showConflicts();
    EXPECT_EQ(model().sheet()->id(), "issues");
    // The sheet is cleared so the new snippet below isn't opened under a sheet.
    model().setSheet(std::nullopt);

    c.newSnippet();
    ASSERT_TRUE(model().draft());
    EXPECT_EQ(model().draft()->label, "New Snippet");
    // The new snippet's draft goes to the first group in store order, and the controller reports
    // it as a message.
    EXPECT_EQ(model().groupID(), c.store().orderedGroups().front().id);
    EXPECT_EQ(messages().back(), "new snippet");
}

TEST_F(EditorShell, TheMainMenusNewGroupMakesAGroupInTheEditor)
{
    auto& c = started();
    // The bar is built without a parent, so the unique_ptr owns it and deletes it at the end.
    std::unique_ptr<QMenuBar> bar(c.makeMainMenu(nullptr));
    QAction* newGroup = nullptr;
    for (QAction* action : bar->findChildren<QAction*>()) {
        // Matched by its visible text; if several actions match, the last one found is used.
        if (action->text() == QStringLiteral("New Group")) {
            newGroup = action;
        }
    }
    ASSERT_TRUE(newGroup);
    ASSERT_TRUE(newGroup->isEnabled());
    newGroup->trigger();
    ASSERT_TRUE(area().controller());
    EXPECT_TRUE(area().controller()->window().isVisible());
    ASSERT_TRUE(model().group());
    EXPECT_EQ(model().group()->name, "New Group");
}

TEST_F(EditorShell, QuitWritesAnEditStillInItsPause)
{
    auto& c = started();
    const auto [snippet, group] = someSnippet();
    c.showEditor(snippet);
    (void)c.store().flush();
    model().edit([](core::Snippet& s) { s.content = "written at quit"; });
    // The edit is held as pending, so it is not yet on disk.
    ASSERT_TRUE(model().pending());
    // The quit path SIGTERM takes, well inside the 0.7 s pause.
    c.willTerminate();
    EXPECT_NE(groupFile(group).find("written at quit"), std::string::npos);
    // The write at quit also ends the pause, so nothing is left pending.
    EXPECT_FALSE(model().pending());
}

TEST_F(EditorShell, TheSessionEndWritesAnEditStillInItsPause)
{
    auto& c = started();
    const auto [snippet, group] = someSnippet();
    c.showEditor(snippet);
    model().edit([](core::Snippet& s) { s.label = "Saved at session end"; });
    // No flush precedes it: saveNow alone must write the pending label.
    c.saveNow();
    EXPECT_NE(groupFile(group).find("Saved at session end"), std::string::npos);
}

} // namespace
