// SPDX-License-Identifier: GPL-3.0-or-later
// The editor window and its controller, offscreen.
#include "EditorFixture.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QUndoStack>

#include "WindowDrag.h"
#include "app/editor/EditorSidebar.h"
#include "app/editor/EditorView.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/SidebarRow.h"
#include "app/suggestions/SuggestionEngine.h"
#include "app/windows/MainMenu.h"
#include "ui/Appearance.h"

namespace typlark::test {
namespace {

using app::EditorSheet;
using app::EditorWindowController;

// Looks through every QAction under the window, nested menus included, and returns the first one
// whose text matches exactly. The match includes any mnemonic ampersand or ellipsis character, and
// the result is nullptr when nothing matches.
QAction* findAction(QWidget& window, const QString& text)
{
    for (QAction* action : window.findChildren<QAction*>()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

// Gives each test a fresh controller over the EditorTest fixture's store, recorder, scheduler,
// clock and link. It holds two snippets, each in its own group, so a test can tell a change of
// group from a change of snippet.
class EditorWindowTest : public EditorTest {
protected:
    void SetUp() override
    {
        first = makeSnippet("First", "fi");
        second = makeSnippet("Second", "se");
        // `first` and `second` are in different groups, so showing `second` while `firstGroup` is
        // selected has to switch the group as well.
        firstGroup = addGroup("One", 1, {first});
        secondGroup = addGroup("Two", 2, {second});
        EditorWindowController::Dependencies deps{
            app::EditorModel::Dependencies{store, recorder, scheduler, clock, link},
            [this](QWidget* window) {
                app::MainMenuActions actions;
                // This closure reads `controller` through the captured fixture only when the
                // action fires. That happens after make_unique has stored the controller, so the
                // menu can be built during construction without seeing a null pointer.
                actions.findReplace = [this] { controller->showFindReplace(); };
                return app::MainMenu::build(actions, window);
            },
            {},
            {},
        };
        controller = std::make_unique<EditorWindowController>(std::move(deps));
    }
    // The controller and its window are destroyed in the teardown step, before the fixture object
    // itself is destroyed.
    void TearDown() override { controller.reset(); }

    app::EditorModel& editor() { return controller->model(); }

    void showActive()
    {
        // With no id to select, focus-dependent tests only need the window up and made the active
        // one, because menu and key handling follow the active window.
        controller->show(std::nullopt);
        QApplication::setActiveWindow(&controller->window());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&controller->window()));
    }

    core::Snippet first;
    core::Snippet second;
    core::Uuid firstGroup;
    core::Uuid secondGroup;
    std::unique_ptr<EditorWindowController> controller;
};

TEST_F(EditorWindowTest, TheWindowHasItsTitleSizeAndMenuBar)
{
    auto& window = controller->window();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Typlark"));
    EXPECT_EQ(window.size(), QSize(1240, 680));
    EXPECT_EQ(window.minimumSize(), QSize(922, 560));
    EXPECT_TRUE(window.findChild<QMenuBar*>());
    EXPECT_TRUE(window.contentHost());
}

TEST_F(EditorWindowTest, ShowSelectingSwitchesToTheSnippetsGroupAndClearsTheSearch)
{
    // Starting from the other group with a search that matches `first` lets the test see show()
    // switch the group and clear the search.
    editor().setGroupID(firstGroup);
    editor().setSearch("fi");
    controller->show(second.id);
    EXPECT_TRUE(controller->window().isVisible());
    EXPECT_EQ(editor().groupID(), secondGroup);
    EXPECT_EQ(editor().search(), "");
    EXPECT_EQ(editor().snippetID(), second.id);
    EXPECT_EQ(editor().selection(), std::set<core::Uuid>{second.id});
    EXPECT_EQ(editor().draft()->label, "Second");

    // Without an id nothing in the model changes.
    controller->window().close();
    // The window is closed first, so this call reopens it and leaves the selection made above in
    // place.
    controller->show(std::nullopt);
    EXPECT_EQ(editor().snippetID(), second.id);
    EXPECT_EQ(editor().groupID(), secondGroup);
}

// The list lays its rows out as it appears: the first selection must come
// before, or a large library's whole list is built only to be replaced.
TEST_F(EditorWindowTest, TheFirstSelectionIsMadeBeforeTheWindowOrAViewShows)
{
    std::vector<bool> visibleAtSelection;
    // Records whether the view was visible at each groupIDChanged. The expected result, a single
    // false, means exactly one selection was made and it came before the view appeared.
    QObject::connect(&editor(), &app::EditorModel::groupIDChanged,
                     [&] { visibleAtSelection.push_back(controller->view().isVisible()); });
    controller->show(std::nullopt);
    EXPECT_TRUE(controller->window().isVisible());
    ASSERT_TRUE(editor().snippetID());
    EXPECT_EQ(visibleAtSelection, std::vector<bool>{false});

    // A view shown on its own does the same.
    app::EditorModel other(app::EditorModel::Dependencies{store, recorder, scheduler, clock, link});
    app::EditorView view(other, app::EditorLinks{});
    std::vector<bool> viewVisibleAtSelection;
    QObject::connect(&other, &app::EditorModel::groupIDChanged,
                     [&] { viewVisibleAtSelection.push_back(view.isVisible()); });
    view.show();
    ASSERT_TRUE(other.snippetID());
    EXPECT_EQ(viewVisibleAtSelection, std::vector<bool>{false});
}

// The Suggestions row counts what the engine has pending, as it changes:
// a phrase typed often enough shows at once, not at the next library change.
TEST_F(EditorWindowTest, TheSidebarsSuggestionCountFollowsTheEngine)
{
    // Suggestions are switched on in the settings before the engine is built.
    store.editSettings([](core::Settings& s) { s.suggestions.enabled = true; });
    app::SuggestionEngine::Hooks hooks;
    // A fixed, non-empty frontmost app id gives every recorded phrase an app.
    hooks.frontmostAppID = [] { return std::optional<std::string>("org.gnome.TextEditor"); };
    app::SuggestionEngine engine(store, recorder, clock, hooks);
    app::EditorLinks links;
    // Both links read the live engine: the count comes from pending(), and the view's change
    // callback goes straight to engine.changed.subscribe, whose result is handed back to the view.
    links.pendingSuggestions = [&] { return static_cast<int>(engine.pending().size()); };
    links.watchSuggestions = [&](std::function<void()> changed) {
        return engine.changed.subscribe(std::move(changed));
    };
    app::EditorModel other(app::EditorModel::Dependencies{store, recorder, scheduler, clock, link});
    app::EditorView view(other, links);
    view.show();
    app::SidebarRow* row = view.sidebar()->row(QStringLiteral("Suggestions"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->look().count, 0);

    const std::string phrase = "Thanks for getting in touch with us today";
    // Records the phrase exactly `threshold` times, read from the settings rather than hard-coded.
    // That is enough to leave one pending suggestion.
    for (std::int64_t i = 0; i < store.settings().suggestions.threshold; ++i) {
        engine.record(phrase);
    }
    ASSERT_EQ(engine.pending().size(), 1u);
    // qWaitFor processes events for up to 10000 ms, so the row may update asynchronously. The
    // failure message prints -1 when the count is empty rather than zero.
    EXPECT_TRUE(QTest::qWaitFor([&] { return row->look().count == 1; }, 10000)) << row->look().count.value_or(-1);

    // Dismissing the only pending suggestion must bring the row's count back to 0.
    engine.dismiss(engine.pending().front());
    EXPECT_TRUE(QTest::qWaitFor([&] { return row->look().count == 0; }, 10000)) << row->look().count.value_or(-1);
}

TEST_F(EditorWindowTest, FindFocusesTheFilterOnlyWithoutASheet)
{
    showActive();
    // The label ends in a single ellipsis character (U+2026), not three dots, and findAction
    // matches it exactly.
    QAction* find = findAction(controller->window(), QStringLiteral("Find\u2026"));
    ASSERT_TRUE(find);
    find->trigger();
    // filterFocusRequest counts focus requests, so one trigger with no sheet open makes it 1.
    EXPECT_EQ(editor().filterFocusRequest(), 1);

    // A packs sheet needs a registered factory before setSheet can show it. Here it is a plain
    // dialog parented to the context's parent.
    controller->sheetRegistry().add(app::EditorSheetCase::packs, [](const app::EditorSheetContext& context) {
        return std::make_unique<QDialog>(context.parent);
    });
    editor().setSheet(EditorSheet{EditorSheet::Packs{}});
    find->trigger();
    // Still 1: the trigger while a sheet is open added no request.
    EXPECT_EQ(editor().filterFocusRequest(), 1);
    EXPECT_FALSE(controller->canFocusFilter());
    // The menu shows the item disabled meanwhile.
    auto* findMenu = qobject_cast<QMenu*>(find->parent());
    ASSERT_TRUE(findMenu);
    // Emitting aboutToShow by hand runs the menu's enablement refresh without opening the menu.
    emit findMenu->aboutToShow();
    EXPECT_FALSE(find->isEnabled());
    emit findMenu->aboutToHide();
    editor().setSheet(std::nullopt);
    emit findMenu->aboutToShow();
    EXPECT_TRUE(find->isEnabled());

    // A window-modal dialog over the window counts as a sheet too.
    QDialog sheet(&controller->window());
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    controller->focusFilter();
    EXPECT_EQ(editor().filterFocusRequest(), 1);
    sheet.hide();
    controller->focusFilter();
    // With the dialog hidden the same call goes through, so the count reaches 2.
    EXPECT_EQ(editor().filterFocusRequest(), 2);
}

TEST_F(EditorWindowTest, FindAndReplaceReplacesAnotherSheet)
{
    // Both sheet kinds are registered so that each one can be built.
    for (auto sheetCase : {app::EditorSheetCase::issues, app::EditorSheetCase::findReplace}) {
        controller->sheetRegistry().add(sheetCase, [](const app::EditorSheetContext& context) {
            return std::make_unique<QDialog>(context.parent);
        });
    }
    editor().setSheet(EditorSheet{EditorSheet::Issues{}});
    controller->showFindReplace();
    ASSERT_TRUE(editor().sheet());
    // The find-and-replace sheet reports the id "find". It has taken the place of the issues sheet
    // rather than stacking on it.
    EXPECT_EQ(editor().sheet()->id(), "find");
    EXPECT_TRUE(controller->window().isVisible());
}

TEST_F(EditorWindowTest, ClosingAndDeactivatingWriteThePendingEdit)
{
    controller->show(first.id);
    // The edit is held as pending and not yet in the store. Closing the window must write it.
    editor().edit([](core::Snippet& s) { s.content = "closed"; });
    ASSERT_TRUE(editor().pending());
    controller->window().close();
    EXPECT_FALSE(editor().pending());
    EXPECT_EQ(store.snippet(first.id)->content, "closed");

    // show(nullopt) keeps `first` selected, so this edit goes to the same snippet.
    controller->show(std::nullopt);
    editor().edit([](core::Snippet& s) { s.content = "deactivated"; });
    // The deactivate event is sent directly, so no real change of focus is needed.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&controller->window(), &deactivate);
    EXPECT_FALSE(editor().pending());
    EXPECT_EQ(store.snippet(first.id)->content, "deactivated");
}

TEST_F(EditorWindowTest, TheWindowHandsItsUndoStackToTheMainMenu)
{
    // The window carries the model's undo stack as a dynamic property named "undoStack", and the
    // test compares object identity.
    const auto stack = controller->window().property("undoStack").value<QObject*>();
    EXPECT_EQ(stack, static_cast<QObject*>(&editor().undoStack()));
}

TEST_F(EditorWindowTest, UndoAndRedoReachTheModelUnlessATextFieldHasFocus)
{
    showActive();
    auto& window = controller->window();
    editor().setGroupID(firstGroup);
    // Deleting `first` through the model leaves one undoable step named after its label.
    editor().confirm(app::SnippetsDeletion{{first.id}});
    ASSERT_FALSE(store.snippet(first.id));

    QMenu* edit = nullptr;
    // Finds the Edit menu by its title, mnemonic included, then takes its first two actions as
    // undo and redo by position.
    for (QAction* menu : window.findChild<QMenuBar*>()->actions()) {
        if (menu->text() == QStringLiteral("&Edit")) {
            edit = menu->menu();
        }
    }
    ASSERT_TRUE(edit);
    QAction* undo = edit->actions().at(0);
    QAction* redo = edit->actions().at(1);
    emit edit->aboutToShow();
    // The label quotes the label with curly quotes (U+201C and U+201D).
    EXPECT_EQ(undo->text(), QStringLiteral("Undo Delete \u201CFirst\u201D"));
    EXPECT_EQ(redo->text(), QStringLiteral("Redo"));

    // A text field with focus undoes its own typing first.
    auto* field = new QLineEdit(window.contentHost());
    field->show();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("abc"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }));
    emit edit->aboutToShow();
    // With the field focused, the menu shows a bare "Undo" instead of the model's named step.
    EXPECT_EQ(undo->text(), QStringLiteral("Undo"));
    // One undo clears all three typed characters and leaves the snippet deleted in the store.
    undo->trigger();
    EXPECT_EQ(field->text(), QString());
    EXPECT_FALSE(store.snippet(first.id));

    // From anywhere else the deletion is undone, then redone.
    delete field;
    // Focus moves back to the window itself, so undo reaches the model's stack again.
    window.setFocus();
    undo->trigger();
    EXPECT_TRUE(store.snippet(first.id));
    emit edit->aboutToShow();
    EXPECT_EQ(redo->text(), QStringLiteral("Redo Delete \u201CFirst\u201D"));
    redo->trigger();
    EXPECT_FALSE(store.snippet(first.id));
}

// The editor's own title-bar row moves the window from the free space
// between its controls, as the desktop's title bar does.
TEST_F(EditorWindowTest, ADragOnTheTitleBarRowMovesIt)
{
    auto& window = controller->window();
    // Small enough that the drag keeps it on the test desktop's screen.
    window.resize(window.minimumSize() + QSize(20, 20));
    showActive();
    const auto* bar = window.findChild<QWidget*>(QStringLiteral("editorTitleBar"));
    ASSERT_TRUE(bar);
    // The free space left of the filter field.
    const auto* edit = bar->findChild<QLineEdit*>();
    ASSERT_TRUE(edit && edit->parentWidget());
    const QWidget* filter = edit->parentWidget();
    // The press point is 30 px left of the filter's left edge and at half the bar's height, mapped
    // into window coordinates.
    const QPoint at = bar->mapTo(&window, QPoint(filter->mapTo(bar, QPoint(0, 0)).x() - 30, bar->height() / 2));
    // No child widget may sit there, so the press lands on the bar itself.
    EXPECT_EQ(bar->childAt(bar->mapFrom(&window, at)), nullptr) << "not the row's free space";
    EXPECT_TRUE(followsADragAt(window, at));
}

TEST_F(EditorWindowTest, Screenshots)
{
    // TYPLARK_TEST_OUTPUT is a build-time path. mkpath also succeeds when the directory already
    // exists.
    QDir().mkpath(TYPLARK_TEST_OUTPUT);
    controller->show(first.id);
    for (const auto appearance : {ui::Appearance::Light, ui::Appearance::Dark}) {
        // Each pass re-styles the whole window before grabbing it.
        ui::applyAppearance(controller->window(), appearance);
        // The picture is of the window as laid out, as a user sees it.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const QString name = appearance == ui::Appearance::Light ? QStringLiteral("light") : QStringLiteral("dark");
        // The files are editor-window-light.png and editor-window-dark.png. save() returns false
        // on a failed write, which fails the expectation.
        EXPECT_TRUE(
            controller->window().grab().save(QStringLiteral(TYPLARK_TEST_OUTPUT "/editor-window-%1.png").arg(name)));
    }
}

} // namespace
} // namespace typlark::test
