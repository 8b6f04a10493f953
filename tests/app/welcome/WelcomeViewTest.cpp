// SPDX-License-Identifier: GPL-3.0-or-later
// The welcome window offscreen: the footer and chips, the try-it field's
// edits, the panes' texts and buttons, and a screenshot of every step in
// both appearances.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

#include "QtPath.h"
#include "TempDir.h"
#include "WelcomeFixture.h"
#include "WindowDrag.h"
#include "app/common/LibraryRow.h"
#include "app/permissions/PermissionState.h"
#include "app/shortcuts/ShortcutConflictMonitor.h"
#include "app/shortcuts/ShortcutStore.h"
#include "app/welcome/TryItField.h"
#include "app/welcome/WelcomePanes.h"
#include "app/welcome/WelcomeWindowController.h"
#include "platform/fake/FakePermissionProbe.h"
#include "ui/Appearance.h"
#include "ui/KeyCap.h"

namespace typlark::test {
namespace {

using app::WelcomePane;
using app::WelcomeView;

// Adds a real PermissionState over a fake probe, a shortcut store backed by a temporary ini file,
// a shortcut conflict monitor, and the window controller. Its hooks count or record what the
// window asks for.
class WelcomeWindowTest : public WelcomeTest {
protected:
    ~WelcomeWindowTest() override
    {
        // The controller goes first because its services hold the raw PermissionState pointer from
        // make().
        controller.reset();
        permissions.reset();
    }

    // The probe flags are stored even before make(); the refresh only runs once a PermissionState
    // exists to read them.
    void grantAll(bool granted)
    {
        probe.listen = granted;
        probe.trusted = granted;
        probe.post = granted;
        if (permissions) {
            permissions->refresh(false);
        }
    }

    app::WelcomeWindowController& make()
    {
        // Each call builds a new PermissionState and controller, replacing those from any earlier
        // call.
        permissions = std::make_unique<app::PermissionState>(probe, scheduler);
        auto s = services();
        s.permissions = permissions.get();
        // Points try-it at the real permission state in place of the fixture's permitted flag.
        s.tryIt.permissionsSatisfied = [this] { return permissions->allSatisfied(); };
        app::WelcomeHooks hooks;
        hooks.links = [this](const QUrl& url) { links.push_back(url.toString().toStdString()); };
        hooks.newSnippet = [this] { ++newSnippets; };
        hooks.showImport = [this] { ++imports; };
        hooks.showEditor = [this](const core::Uuid&) { ++editors; };
        // properPlace and tray are copied here, so a test must set them before make().
        hooks.properPlace = properPlace;
        hooks.locationWord = QStringLiteral("from Downloads");
        hooks.trayAvailable = tray;
        // The shortcut as a new user has it, the default Ctrl+Shift+Space.
        hooks.shortcuts = &monitor;
        // Asks the shortcut store on every call, so the shortcut shown follows the store.
        hooks.searchShortcut = [this] { return shortcutStore.shortcut(app::ShortcutStore::searchSnippets); };
        // Each library row sends the paths it reveals into revealed, for the Show in Files check.
        hooks.makeLibraryRow = [this](QWidget* parent) {
            return new app::LibraryRow(
                store, [this](const QStringList& paths) { revealed = paths; }, {}, parent);
        };
        app::WelcomeWindowController::Dependencies deps;
        deps.markSeen = [this] { ++seen; };
        controller = std::make_unique<app::WelcomeWindowController>(std::move(s), std::move(hooks), std::move(deps));
        return *controller;
    }

    // Three passes of the event loop: one for queued refreshes, and more for what they in turn
    // queue.
    void settle()
    {
        // Refreshes are queued, and so is showing what they built.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
        }
    }

    // Only labels visible within the window count, so text on hidden steps or cards is left out.
    QStringList texts() const
    {
        QStringList out;
        for (auto* label : controller->window().findChildren<QLabel*>()) {
            if (label->isVisibleTo(&controller->window())) {
                out << label->text();
            }
        }
        return out;
    }
    // Matches by substring, so part of a longer label is enough.
    bool hasText(const QString& text) const
    {
        for (const auto& t : texts()) {
            if (t.contains(text)) {
                return true;
            }
        }
        return false;
    }
    // Returns the first visible button whose text matches exactly, or nullptr, which a test's
    // ASSERT_TRUE then reports.
    QAbstractButton* button(const QString& text) const
    {
        for (auto* b : controller->window().findChildren<QAbstractButton*>()) {
            if (b->text() == text && b->isVisibleTo(&controller->window())) {
                return b;
            }
        }
        return nullptr;
    }
    // Null when no try-it field is in the window.
    app::TryItField* field() const { return controller->window().findChild<app::TryItField*>(); }

    // Both appearances; `atEnd` scrolls the step to its last line first.
    void shoot(const QString& name, bool atEnd = false)
    {
        for (const auto appearance : {ui::Appearance::Light, ui::Appearance::Dark}) {
            ui::applyAppearance(controller->window(), appearance);
            controller->view().refresh();
            settle();
            if (atEnd) {
                auto* scroll = controller->window().findChild<QScrollArea*>(QStringLiteral("welcomeContent"));
                ASSERT_TRUE(scroll);
                // The last lines may measure again once they are in view.
                for (int i = 0; i < 3; ++i) {
                    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                    settle();
                }
                // Past the edge fade's own animation.
                QTest::qWait(250);
            }
            const QString dir = QStringLiteral(TYPLARK_TEST_OUTPUT) + QStringLiteral("/welcome");
            // mkpath succeeds when the folder already exists, so every shot can call it.
            QDir().mkpath(dir);
            const QString file = dir + QStringLiteral("/") + name
                + (appearance == ui::Appearance::Dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
            EXPECT_TRUE(controller->window().grab().save(file)) << file.toStdString();
        }
        ui::applyAppearance(controller->window(), ui::Appearance::Light);
        controller->view().refresh();
        settle();
    }

    platform::FakePermissionProbe probe;
    // A separate temporary folder for the ini file, so the shortcut store starts from its
    // defaults.
    const TempDir defaultsDir;
    QSettings defaults{qtPath(defaultsDir / "defaults.ini"), QSettings::IniFormat};
    // Declared after defaults, so it is built over a QSettings that already exists.
    app::ShortcutStore shortcutStore{defaults};
    // The store and recorder belong to the base fixture, which is built before any member here.
    app::ShortcutConflictMonitor monitor{store, recorder, shortcutStore, clock, {}};
    std::unique_ptr<app::PermissionState> permissions;
    std::unique_ptr<app::WelcomeWindowController> controller;
    bool properPlace = true;
    bool tray = true;
    int seen = 0;
    int newSnippets = 0;
    int imports = 0;
    QStringList revealed;
    int editors = 0;
    std::vector<std::string> links;
};

TEST(WelcomeFooter, ButtonsByStepPermissionsAndLocation)
{
    using B = WelcomeView::FooterButton;
    // Each Case gives the step, whether permissions are granted, whether the app is in its proper
    // place, and the expected skip, back and forward buttons. The forward buttons are
    // FooterButtons written as text plus two flags.
    const std::vector<WelcomePane> five{WelcomePane::welcome, WelcomePane::permissions, WelcomePane::tryIt,
                                        WelcomePane::starters, WelcomePane::done};
    struct Case {
        WelcomePane pane;
        bool granted;
        bool proper;
        bool skip;
        bool back;
        std::vector<B> forward;
    };
    // Traced: on the permissions step without a grant the only forward button is "Skip for Now";
    // on done, a missing grant turns the snippet button's flags off and adds "Finish Later" with
    // both on.
    const std::vector<Case> cases{
        {WelcomePane::welcome, true, true, true, false, {{"Continue", true, true}}},
        {WelcomePane::welcome, true, false, true, false, {{"Continue", false, true}}},
        {WelcomePane::permissions, false, true, true, true, {{"Skip for Now", false, false}}},
        {WelcomePane::permissions, true, true, true, true, {{"Continue", true, true}}},
        {WelcomePane::tryIt, false, false, true, true, {{"Continue", true, true}}},
        {WelcomePane::done, true, true, false, true, {{"Done", false, false}, {"Make My First Snippet", true, true}}},
        {WelcomePane::done,
         false,
         true,
         false,
         true,
         {{"Make My First Snippet", false, false}, {"Finish Later", true, true}}},
    };
    for (const auto& c : cases) {
        const auto f = WelcomeView::footer(five, c.pane, c.granted, c.proper);
        EXPECT_EQ(f.skipSetup, c.skip) << static_cast<int>(c.pane);
        EXPECT_EQ(f.back, c.back) << static_cast<int>(c.pane);
        EXPECT_EQ(f.forward, c.forward) << static_cast<int>(c.pane);
    }
    const std::vector<WelcomePane> four{WelcomePane::welcome, WelcomePane::permissions, WelcomePane::tryIt,
                                        WelcomePane::done};
    // The count is the step's position in the list passed in, here 1 and 4 of a four-step list.
    EXPECT_EQ(WelcomeView::footer(four, WelcomePane::welcome, true, true).count, "Step 1 of 4");
    EXPECT_EQ(WelcomeView::footer(four, WelcomePane::done, true, true).count, "Step 4 of 4");
}

TEST(WelcomeChips, GlyphsFollowTheStepAndThePermissions)
{
    const std::vector<WelcomePane> five{WelcomePane::welcome, WelcomePane::permissions, WelcomePane::tryIt,
                                        WelcomePane::starters, WelcomePane::done};
    // Glyphs for each step while tryIt is current. Earlier steps get the done glyph, unless the
    // step is permissions and it is not granted, which gives "!"; the current step and the later
    // ones share one other glyph.
    auto glyph = [&](WelcomePane step, bool granted) {
        return WelcomeView::chipGlyph(WelcomeView::chipStatus(five, WelcomePane::tryIt, step, granted));
    };
    EXPECT_EQ(glyph(WelcomePane::welcome, false), "\u2713");
    EXPECT_EQ(glyph(WelcomePane::permissions, false), "!");
    EXPECT_EQ(glyph(WelcomePane::permissions, true), "\u2713");
    EXPECT_EQ(glyph(WelcomePane::tryIt, false), "\u2022");
    EXPECT_EQ(glyph(WelcomePane::starters, false), "\u2022");
    EXPECT_EQ(glyph(WelcomePane::done, false), "\u2022");
    EXPECT_EQ(WelcomeView::chipStatus(five, WelcomePane::tryIt, WelcomePane::tryIt, false), WelcomeView::Chip::current);
}

TEST(WelcomeDoneTexts, EscapesMarkdownCharacters)
{
    // Each case pairs an input with its expected output: a backslash goes before _, *, [, ], ` and
    // backslash itself, and empty or plain text passes through unchanged.
    const std::vector<std::pair<QString, QString>> cases{
        {"", ""},
        {"Plain Name", "Plain Name"},
        {"my_app*", "my\\_app\\*"},
        {"[x] `y` \\", "\\[x\\] \\`y\\` \\\\"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(app::WelcomeDoneTexts::escaped(in), out) << in.toStdString();
    }
}

TEST_F(WelcomeWindowTest, EveryStepInBothAppearances)
{
    seedSamples();
    grantAll(true);
    auto& c = make();
    c.show(WelcomePane::welcome);
    settle();
    EXPECT_EQ(c.window().windowTitle(), "Welcome to Typlark");
    // A fixed window size, so every shot has the same dimensions.
    EXPECT_EQ(c.window().size(), QSize(720, 638));
    shoot("1-welcome");
    c.state().go(WelcomePane::permissions);
    settle();
    shoot("2-permissions");
    c.state().go(WelcomePane::tryIt);
    settle();
    // Types the trigger and presses Tab through the field, so the try-it shot shows an expansion.
    field()->type(QStringLiteral(";sig"));
    field()->tab();
    settle();
    shoot("3-try-it");
    c.state().go(WelcomePane::starters);
    settle();
    // Deletes one starter first, so the samples shot shows a deleted row.
    c.state().deleteStarter(c.state().starters().front().id());
    settle();
    shoot("4-samples");
    c.state().go(WelcomePane::done);
    settle();
    shoot("5-done");
    // The second shot of done is scrolled to its last line.
    shoot("5-done-end", true);

    // With a permission missing.
    grantAll(false);
    // Only the trusted flag comes back, so listen and post stay missing for the shots below.
    probe.trusted = true;
    permissions->refresh(false);
    settle();
    shoot("5-done-missing");
    c.state().go(WelcomePane::permissions);
    settle();
    shoot("2-permissions-missing");
}

// The done step shows the whole shortcut: every key cap inside the badge
// column, which widens for long key names.
TEST_F(WelcomeWindowTest, TheDoneStepShowsTheWholeSearchShortcut)
{
    // Exactly one KeyCaps must be visible, with at least its hinted width, lying wholly inside its
    // parent column, and that column must be at least 136 wide.
    grantAll(true);
    auto& c = make();
    c.show(WelcomePane::done);
    settle();
    std::vector<ui::KeyCaps*> caps;
    for (auto* found : c.window().findChildren<QWidget*>()) {
        if (auto* k = dynamic_cast<ui::KeyCaps*>(found); k && k->isVisibleTo(&c.window())) {
            caps.push_back(k);
        }
    }
    ASSERT_EQ(caps.size(), 1u) << "no key caps for the shortcut";
    ui::KeyCaps* shown = caps.front();
    EXPECT_GE(shown->width(), shown->sizeHint().width());
    const QRect inColumn = shown->geometry();
    EXPECT_TRUE(shown->parentWidget()->rect().contains(inColumn))
        << inColumn.right() << " past " << shown->parentWidget()->width();
    EXPECT_GE(shown->parentWidget()->width(), 136);
    shoot("5-done-shortcut");
}

// The window moves by its body, not only by the window manager's title bar.
TEST_F(WelcomeWindowTest, ADragOnTheBackgroundMovesIt)
{
    grantAll(true);
    auto& c = make();
    c.show(WelcomePane::welcome);
    settle();
    // A press 8 pixels in from the top-right corner of the body, away from the controls, must move
    // the window.
    EXPECT_TRUE(followsADragAt(c.window(), QPoint(c.window().width() - 8, 8)));
}

TEST_F(WelcomeWindowTest, TabExpandsInTheFieldWithoutATab)
{
    addGroup("Mine", {snippet("sig", "Best,\nAda", "Signature")});
    grantAll(true);
    auto& c = make();
    c.show(WelcomePane::tryIt);
    settle();
    auto* f = field();
    ASSERT_TRUE(f);
    // Typed through real key events, so the field's own key handling is what runs.
    QTest::keyClicks(f, ";sig");
    QTest::keyClick(f, Qt::Key_Tab);
    EXPECT_EQ(f->toPlainText(), "Best,\nAda");
    EXPECT_EQ(c.state().tryIt().note()->kind, app::TryItModel::Note::Kind::worked);
    // Shift+Tab after the expansion leaves the text unchanged.
    QTest::keyClick(f, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(f->toPlainText(), "Best,\nAda");
    // The expansion is one undoable edit.
    f->undo();
    EXPECT_EQ(f->toPlainText(), ";sig");
}

TEST_F(WelcomeWindowTest, APasteStopsAtTheFirstMatchAndReplacesWhereItWasTyped)
{
    // Space is the only terminator, so the space after the trigger in the pasted text is what
    // makes it fire.
    core::Terminators keys;
    keys.space = true;
    setTerminators(keys);
    addGroup("Mine", {snippet("sig", "Best")});
    auto& c = make();
    c.show(WelcomePane::tryIt);
    settle();
    auto* f = field();
    // A single insert of the whole text: the trigger is replaced where it sits, and the text
    // before and after it stays.
    f->insertPlainText(QStringLiteral("hi ;sig and more"));
    settle();
    EXPECT_EQ(f->toPlainText(), "hi Best and more");
}

TEST_F(WelcomeWindowTest, KeptDelimiterAndCaretMarker)
{
    core::Terminators keys;
    keys.space = true;
    setTerminators(keys);
    // The snippet holds a caret marker, which is removed from the inserted text.
    addGroup("Mine", {snippet("car", "ab{cursor}cd")});
    auto& c = make();
    c.show(WelcomePane::tryIt);
    settle();
    auto* f = field();
    // The terminating space is kept after the expansion, giving "abcd ".
    QTest::keyClicks(f, ";car ");
    EXPECT_EQ(f->toPlainText(), "abcd ");
    // The caret sits where the snippet puts it in its own text.
    EXPECT_EQ(f->textCursor().position(), 2);
}

TEST_F(WelcomeWindowTest, RemovalAtTheEndAndAnEditInTheMiddle)
{
    addGroup("Mine", {snippet("sig", "Best")});
    auto& c = make();
    c.show(WelcomePane::tryIt);
    settle();
    auto* f = field();
    // The Backspace removes the stray x, so the matcher again holds ";sig".
    QTest::keyClicks(f, ";sigx");
    QTest::keyClick(f, Qt::Key_Backspace);
    EXPECT_EQ(c.state().tryIt().matcherText(), ";sig");
    QTextCursor cursor = f->textCursor();
    // Typing at position 1, inside the trigger, clears the matcher text.
    cursor.setPosition(1);
    f->setTextCursor(cursor);
    QTest::keyClick(f, Qt::Key_A);
    EXPECT_EQ(c.state().tryIt().matcherText(), "");
}

TEST_F(WelcomeWindowTest, ExampleButtonsTypeTheirTriggerWithASpaceBetween)
{
    addGroup("Mine", {snippet("sig", "Best", "Signature")});
    auto& c = make();
    c.show(WelcomePane::tryIt);
    settle();
    // Example buttons are found by object name, "example " plus the trigger.
    auto* example = c.window().findChild<QAbstractButton*>(QStringLiteral("example ;sig"));
    ASSERT_TRUE(example);
    example->click();
    settle();
    // Looked up again after settling, so the second click goes to whichever button the refresh
    // left in place.
    example = c.window().findChild<QAbstractButton*>(QStringLiteral("example ;sig"));
    example->click();
    settle();
    // Two clicks give the trigger twice with a space between, and the note is a hint rather than a
    // worked expansion.
    EXPECT_EQ(field()->toPlainText(), ";sig ;sig");
    EXPECT_EQ(c.state().tryIt().note()->kind, app::TryItModel::Note::Kind::hint);
    ASSERT_TRUE(button("Clear"));
    // Clear empties the field, drops the note, and disables itself until there is text again.
    button("Clear")->click();
    settle();
    EXPECT_EQ(field()->toPlainText(), "");
    EXPECT_FALSE(c.state().tryIt().note());
    EXPECT_FALSE(button("Clear")->isEnabled());
}

TEST_F(WelcomeWindowTest, WorkedNoteOffersTheEditorOrBackToPermissions)
{
    addGroup("Mine", {snippet("sig", "Best", "Signature")});
    grantAll(true);
    auto& c = make();
    c.show(WelcomePane::tryIt);
    settle();
    QTest::keyClicks(field(), ";sig");
    QTest::keyClick(field(), Qt::Key_Tab);
    settle();
    ASSERT_TRUE(button("Try It in a Text Editor"));
    // The click opens one file in the fake editor, and the expansion pill appears in the window.
    button("Try It in a Text Editor")->click();
    EXPECT_EQ(editor.opened.size(), 1U);
    EXPECT_TRUE(c.window().findChild<QWidget*>(QStringLiteral("expansionPill")));

    // With every permission revoked, a new expansion offers the way back to the permissions step
    // instead of the editor.
    grantAll(false);
    QTest::keyClicks(field(), " ;sig");
    QTest::keyClick(field(), Qt::Key_Tab);
    settle();
    ASSERT_TRUE(button("Back to Permissions"));
    button("Back to Permissions")->click();
    settle();
    EXPECT_EQ(c.state().pane(), WelcomePane::permissions);
}

TEST_F(WelcomeWindowTest, WithoutAnEditorTheButtonIsNotShown)
{
    addGroup("Mine", {snippet("sig", "Best", "Signature")});
    grantAll(true);
    // Emptying the fake launcher's editor before make() is what hides the editor button.
    editor.editor.reset();
    auto& c = make();
    c.show(WelcomePane::tryIt);
    settle();
    QTest::keyClicks(field(), ";sig");
    QTest::keyClick(field(), Qt::Key_Tab);
    settle();
    EXPECT_FALSE(button("Try It in a Text Editor"));
}

TEST_F(WelcomeWindowTest, ReturnTriggersTheDefaultButtonAndClosingMarksSeen)
{
    seedSamples();
    grantAll(true);
    auto& c = make();
    c.show(WelcomePane::welcome);
    settle();
    // The controller rechecks while the window is shown.
    EXPECT_TRUE(c.isRechecking());
    // Return presses the default button, which on welcome is Continue, so the pane moves to
    // permissions.
    QTest::keyClick(&c.window(), Qt::Key_Return);
    settle();
    EXPECT_EQ(c.state().pane(), WelcomePane::permissions);

    c.state().go(WelcomePane::done);
    settle();
    // On done with all permissions granted, Return makes a first snippet, hides the window, marks
    // it seen and stops rechecking.
    QTest::keyClick(&c.window(), Qt::Key_Return);
    settle();
    EXPECT_EQ(newSnippets, 1);
    EXPECT_FALSE(c.window().isVisible());
    EXPECT_GE(seen, 1);
    EXPECT_FALSE(c.isRechecking());

    // With a permission missing, Return finishes later.
    grantAll(false);
    // Shown again with no pane given; the assertion on newSnippets shows that Return did not make
    // a snippet this time.
    c.show(std::nullopt);
    settle();
    QTest::keyClick(&c.window(), Qt::Key_Return);
    settle();
    EXPECT_EQ(newSnippets, 1);
    EXPECT_FALSE(c.window().isVisible());

    // Escape closes too.
    c.show(std::nullopt);
    settle();
    const int before = seen;
    // Escape also hides the window and counts as seen.
    QTest::keyClick(&c.window(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(c.window().isVisible());
    EXPECT_GT(seen, before);
}

TEST_F(WelcomeWindowTest, QuittingClosesTheWindowWithoutMarkingItSeen)
{
    auto& c = make();
    c.show(WelcomePane::tryIt);
    settle();
    // A Quit event sent to the application hides the window without calling markSeen, and
    // rechecking stops.
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
    settle();
    EXPECT_FALSE(c.window().isVisible());
    EXPECT_EQ(seen, 0);
    EXPECT_FALSE(c.isRechecking());
}

TEST_F(WelcomeWindowTest, TheMoveBannerMakesContinueSecondary)
{
    // Must be set before make(), which copies it into the hooks.
    properPlace = false;
    auto& c = make();
    c.show(WelcomePane::welcome);
    settle();
    EXPECT_TRUE(hasText("Typlark is running from Downloads. Move it to Applications (~/Applications) so it can "
                        "update."));
    EXPECT_TRUE(button("Move to Applications"));
    // The banner replaces the close hint on the welcome step.
    EXPECT_FALSE(hasText("Close this anytime."));
    c.state().go(WelcomePane::done);
    settle();
    auto* toggle = c.window().findChild<QAbstractButton*>(QStringLiteral("loginSwitch"));
    ASSERT_TRUE(toggle);
    // When the app is not in its proper place, the autostart switch on done is disabled.
    EXPECT_FALSE(toggle->isEnabled());
}

TEST_F(WelcomeWindowTest, LoginCardStatesAndTheNoTrayText)
{
    tray = false;
    grantAll(true);
    auto& c = make();
    c.show(WelcomePane::done);
    settle();
    // Without a tray, the done step uses the no-tray title in place of the tray one.
    EXPECT_TRUE(hasText("No Tray on This Desktop"));
    EXPECT_FALSE(hasText("The Mark in the Tray"));
    auto* toggle = c.window().findChild<QAbstractButton*>(QStringLiteral("loginSwitch"));
    ASSERT_TRUE(toggle);
    EXPECT_TRUE(toggle->isEnabled());
    // The click goes through the setLogin hook, so loginOn turns true.
    toggle->click();
    settle();
    EXPECT_TRUE(loginOn);
    loginFailure = "The folder is read-only.";
    // Looked up again after each settle, in case the card was rebuilt.
    toggle = c.window().findChild<QAbstractButton*>(QStringLiteral("loginSwitch"));
    toggle->click();
    settle();
    EXPECT_TRUE(hasText("Could not change the autostart entry: The folder is read-only."));
    toggle = c.window().findChild<QAbstractButton*>(QStringLiteral("loginSwitch"));
    // After the failure the switch stays checked and the error text is shown.
    EXPECT_TRUE(toggle->isChecked());
}

TEST_F(WelcomeWindowTest, DoneShowsTheSettingsLibraryRow)
{
    grantAll(true);
    auto& c = make();
    c.show(WelcomePane::done);
    settle();
    auto* row = dynamic_cast<app::LibraryRow*>(c.window().findChild<QWidget*>(QStringLiteral("libraryRow")));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->label(), QStringLiteral("Your snippets"));
    // The detail must match what the row builds from the group count and the sync setting.
    EXPECT_EQ(row->detail(), app::LibraryRow::detailFor(store.groups().size(), store.settings().sync));
    auto* show = button(QStringLiteral("Show in Files"));
    ASSERT_TRUE(show);
    show->click();
    // Show in Files reveals the targets derived from the store's groups folder.
    EXPECT_EQ(revealed, app::LibraryRow::revealTargets(store.layout().root() / "groups"));
}

TEST_F(WelcomeWindowTest, SamplesPaneRowsAndTheEspansoRow)
{
    seedSamples();
    auto& c = make();
    c.show(WelcomePane::starters);
    settle();
    EXPECT_TRUE(hasText("Check the details in these"));
    EXPECT_TRUE(button("Delete All"));
    // The import row is missing until a lookup reports files.
    EXPECT_FALSE(hasText("Coming from Espanso?"));
    button("Delete All")->click();
    settle();
    // Delete All swaps in an Undo button.
    EXPECT_TRUE(button("Undo"));
    espansoFiles = true;
    // The refresh reruns the lookup, which now reports files, so the import row appears.
    c.state().refresh();
    settle();
    EXPECT_TRUE(hasText("Coming from Espanso?"));
    ASSERT_TRUE(button("Import Your Snippets"));
    button("Import Your Snippets")->click();
    // The import button calls the showImport hook once.
    EXPECT_EQ(imports, 1);
}

} // namespace
} // namespace typlark::test
