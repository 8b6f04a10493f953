// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's views on a temporary store, offscreen: what the columns show
// and what their controls reach; screenshots light and dark.
#include "EditorFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "app/editor/ColumnHeader.h"
#include "app/editor/EditorColumns.h"
#include "app/editor/EditorPane.h"
#include "app/editor/EditorSidebar.h"
#include "app/editor/EditorView.h"
#include "app/editor/FilterField.h"
#include "app/editor/SidebarRow.h"
#include "app/editor/SnippetListColumn.h"
#include "app/editor/SnippetListModel.h"
#include "app/editor/SnippetListView.h"
#include "app/editor/SnippetTextView.h"
#include "app/editor/SymbolButton.h"
#include "app/editor/TokenPalette.h"
#include "core/BuiltInPacks.h"
#include "core/SampleLibrary.h"
#include "ui/Appearance.h"
#include "ui/Button.h"
#include "ui/Contrast.h"
#include "ui/DeckSelect.h"
#include "ui/FirstThatFits.h"
#include "ui/FocusRing.h"
#include "ui/Palette.h"
#include "ui/Typo.h"

namespace typlark::test {
namespace {

using app::EditorView;

class EditorViewTest : public EditorTest {
protected:
    // The links record which opener fired, and report 3 pending suggestions for the sidebar to
    // show. The view is shown and events processed, so rows have real geometry before any click.
    void build(QSize size = {1240, 650})
    {
        links.showLog = [this] { opened.push_back("log"); };
        links.showStatistics = [this] { opened.push_back("statistics"); };
        links.showSuggestions = [this] { opened.push_back("suggestions"); };
        links.pendingSuggestions = [] { return 3; };
        view = std::make_unique<EditorView>(*model, links);
        view->resize(size);
        view->show();
        QApplication::processEvents();
    }

    app::SnippetListView& list() { return *view->list()->view(); }
    app::SnippetListModel& rows() { return *view->list()->rows(); }

    void clickRow(int row, Qt::KeyboardModifiers modifiers = {})
    {
        // Clicks land at the centre of the row's visual rect on the viewport. This needs the view
        // built and laid out first.
        const QRect rect = list().visualRect(rows().index(row));
        QTest::mouseClick(list().viewport(), Qt::LeftButton, modifiers, rect.center());
    }

    app::EditorLinks links;
    std::vector<std::string> opened;
    std::unique_ptr<EditorView> view;
};

TEST_F(EditorViewTest, ClicksWithShiftAndCtrlReachTheModelAndTwoSelectedShowTheBulkBar)
{
    const auto work = addGroup(
        "Work", 1,
        {makeSnippet("Alpha", "a"), makeSnippet("Beta", "b"), makeSnippet("Gamma", "g"), makeSnippet("Delta", "d")});
    model->setGroupID(work);
    build();
    ASSERT_EQ(rows().rowCount(), 4);
    // Rows read Alpha, Beta, Delta, Gamma here. That is why a Shift click on row 2 takes the range
    // up to Delta.
    clickRow(0);
    EXPECT_EQ(selectedLabels(), (std::set<std::string>{"Alpha"}));
    EXPECT_FALSE(view->list()->bulkBar()->isVisible());
    clickRow(2, Qt::ShiftModifier);
    EXPECT_EQ(selectedLabels(), (std::set<std::string>{"Alpha", "Beta", "Delta"}));
    // Control toggles Beta out, leaving two selected, which shows the bulk bar that one selection
    // hides.
    clickRow(1, Qt::ControlModifier);
    EXPECT_EQ(selectedLabels(), (std::set<std::string>{"Alpha", "Delta"}));
    EXPECT_TRUE(view->list()->bulkBar()->isVisible());
    EXPECT_TRUE(view->duplicateButton()->isEnabled());
}

TEST_F(EditorViewTest, EmptyStatesSayWhatIsMissing)
{
    const auto empty = addGroup("Empty", 1);
    addGroup("Full", 2, {makeSnippet("One", "one")});
    model->setGroupID(empty);
    build();
    EXPECT_TRUE(view->list()->showsEmptyText());
    EXPECT_EQ(view->list()->emptyText(), "No snippets in this group yet.");
    EXPECT_TRUE(view->pane()->showsEmptyState());
    EXPECT_EQ(view->pane()->emptyStateText(), "Nothing here yet");
    EXPECT_TRUE(view->pane()->emptyStateButton()->isVisible());
    // Dropping the group and filtering turns the empty text into a no-match message quoting the
    // search, with a shown count of "0".
    model->setGroupID(std::nullopt);
    view->filter()->edit()->setText(QStringLiteral("zzz"));
    EXPECT_EQ(view->list()->emptyText(), "Nothing matches \u201Czzz\u201D.");
    EXPECT_EQ(view->list()->header()->shownCount(), "0");
    // Checked relative to the filter field, so the answer doesn't hang on whether the top-level
    // window counts as shown.
    EXPECT_TRUE(view->filter()->clearButton()->isVisibleTo(view->filter()));
    // Clicking clear must empty the model's search too, not just the field.
    view->filter()->clearButton()->click();
    EXPECT_EQ(model->search(), "");
    EXPECT_FALSE(view->list()->showsEmptyText());
}

TEST_F(EditorViewTest, AReadOnlyPackDisablesEveryEditingControl)
{
    const auto pack = addGroup("Symbols", 1, {makeSnippet("Arrow", "arrow", "→")}, true);
    model->setGroupID(pack);
    build();
    clickRow(0);
    auto* pane = view->pane();
    EXPECT_FALSE(view->duplicateButton()->isEnabled());
    EXPECT_FALSE(view->deleteButton()->isEnabled());
    EXPECT_FALSE(pane->strip()->isEnabled());
    EXPECT_FALSE(pane->controls()->isEnabled());
    EXPECT_FALSE(pane->tokenPalette()->isEnabled());
    EXPECT_TRUE(pane->textView()->isReadOnly());
    // The palette still builds its menu, but triggering an entry leaves the read-only content
    // untouched.
    pane->tokenPalette()->makeMenu(QStringLiteral("Date"), pane)->actions().first()->trigger();
    EXPECT_EQ(pane->textView()->toPlainText(), "→");
    // The sidebar offers New Snippet Here only on writable groups.
    std::unique_ptr<QMenu> menu(view->sidebar()->makeGroupMenu(pack, nullptr));
    // The second action of the group menu is New Snippet Here, disabled on a read-only group.
    EXPECT_FALSE(menu->actions().at(1)->isEnabled());
}

TEST_F(EditorViewTest, ADropOnAGroupMovesWhatWasDragged)
{
    const auto work = addGroup("Work", 1,
                               {makeSnippet("Alpha", "a"), makeSnippet("Beta", "b"), makeSnippet("Gamma", "g")});
    const auto home = addGroup("Home", 2);
    model->setGroupID(work);
    build();
    clickRow(0);
    clickRow(1, Qt::ControlModifier);
    // Gamma's id is read by store order, index 2, not by its row in the list.
    const auto gamma = store.group(work)->snippets[2].id;
    // Gamma is dragged while Alpha and Beta are selected: only Gamma moves.
    app::SidebarRow* homeRow = nullptr;
    for (auto* row : view->sidebar()->groupRows()) {
        if (row->look().title == "Home") {
            homeRow = row;
        }
    }
    ASSERT_TRUE(homeRow);
    QMimeData data;
    // The payload is only the dragged snippet's id under the app's own MIME type. The selection
    // plays no part, so only Gamma moves.
    data.setData(QString::fromLatin1(app::snippetDragMimeType), QByteArray::fromStdString(gamma.toString()));
    EXPECT_TRUE(homeRow->drop(data));
    ASSERT_EQ(store.group(home)->snippets.size(), 1u);
    EXPECT_EQ(store.group(home)->snippets[0].label, "Gamma");
    EXPECT_EQ(store.group(work)->snippets.size(), 2u);
    // Text from another application moves nothing.
    QMimeData text;
    text.setText(QString::fromStdString(gamma.toString()));
    // Plain text carrying the same id is refused, because only the app's MIME type is read.
    EXPECT_FALSE(view->sidebar()->groupRows().front()->drop(text));
    EXPECT_EQ(store.group(home)->snippets.size(), 1u);
}

TEST_F(EditorViewTest, ThePaneEditsTheDraftAndTheFooterSaysSavingUntilTheCommit)
{
    const auto work = addGroup("Work", 1, {makeSnippet("Sig", "sig", "Kind regards")});
    model->setGroupID(work);
    build();
    clickRow(0);
    auto* pane = view->pane();
    EXPECT_NE(pane->footerText().indexOf("Not expanded yet"), -1) << pane->footerText().toStdString();
    pane->textView()->selectAll();
    // All the content is selected first, so the typed text replaces it. Each keystroke updates the
    // draft and starts the save pause.
    QTest::keyClicks(pane->textView(), QStringLiteral("Hi {date}"));
    EXPECT_EQ(model->draft()->content, "Hi {date}");
    EXPECT_TRUE(model->pending());
    EXPECT_NE(pane->footerText().indexOf("Saving\u2026"), -1);
    // Advancing the scheduler by the 700 ms pause commits the draft to the store and clears
    // pending, and the footer falls back to the use count.
    scheduler.advance(700ms);
    EXPECT_FALSE(model->pending());
    EXPECT_EQ(store.group(work)->snippets[0].content, "Hi {date}");
    EXPECT_NE(pane->footerText().indexOf("Not expanded yet"), -1);
    // The palette inserts at the caret, the caret marker removed.
    pane->textView()->moveCursor(QTextCursor::End);
    // The second Fill-in entry inserts an empty section with the caret between its tags. The caret
    // ends at 19, the length of "Hi {date}{#Section}".
    pane->tokenPalette()->makeMenu(QStringLiteral("Fill-in"), pane)->actions().at(1)->trigger();
    EXPECT_EQ(pane->textView()->toPlainText(), "Hi {date}{#Section}{/}");
    EXPECT_EQ(pane->textView()->textCursor().position(), QStringLiteral("Hi {date}{#Section}").size());
    // One undo removes the whole insertion, so the palette inserts in a single edit step.
    pane->textView()->undo();
    EXPECT_EQ(pane->textView()->toPlainText(), "Hi {date}");
    // The trigger line and the preview follow the draft.
    EXPECT_EQ(pane->triggerLineText().toStdString().substr(0, 9), "Type ;sig");
    EXPECT_FALSE(pane->previewText().isEmpty());
}

// The appearance settings reach the snippet already on screen: the same
// text view takes the new size, face and token colouring at once, the caret
// where it was.
TEST_F(EditorViewTest, AppearanceSettingsReachTheShownSnippet)
{
    const auto work = addGroup("Work", 1, {makeSnippet("Sig", "sig", "Hi {name}, see you {date}")});
    model->setGroupID(work);
    build();
    clickRow(0);
    app::SnippetTextView* text = view->pane()->textView();
    ASSERT_NE(text, nullptr);
    text->moveCursor(QTextCursor::End);
    const int caret = text->textCursor().position();
    // Counts format ranges with a background brush in every block. With highlighting on, the two
    // tokens {name} and {date} give 2.
    const auto tokenFormats = [&] {
        int coloured = 0;
        for (QTextBlock b = text->document()->begin(); b.isValid(); b = b.next()) {
            for (const auto& range : b.layout()->formats()) {
                coloured += range.format.background().style() != Qt::NoBrush ? 1 : 0;
            }
        }
        return coloured;
    };
    // Before any change the content uses the 15-point editor face.
    EXPECT_EQ(text->font().pointSizeF(), ui::Typo::font(15).pointSizeF());
    EXPECT_EQ(tokenFormats(), 2);

    // Changed through the store, as a settings window would. Processing events lets the view react
    // to the change.
    store.editSettings([](core::Settings& s) {
        s.appearance.editorFontSize = 22;
        s.appearance.editorMonospaced = true;
        s.appearance.highlightTokens = false;
    });
    QApplication::processEvents();
    // The same pointer proves the existing view was updated in place and not replaced.
    ASSERT_EQ(view->pane()->textView(), text) << "the view was made anew";
    const QFont mono = ui::Typo::font(22, QFont::Normal, ui::Typo::Design::Monospaced);
    EXPECT_EQ(text->font().pointSizeF(), mono.pointSizeF());
    EXPECT_EQ(text->font().family(), mono.family());
    EXPECT_EQ(tokenFormats(), 0);
    EXPECT_EQ(text->textCursor().position(), caret);

    store.editSettings([](core::Settings& s) { s.appearance.highlightTokens = true; });
    QApplication::processEvents();
    EXPECT_EQ(tokenFormats(), 2);
}

// The greatest contrast between any pixel of `area` and the colour at its
// top-left corner (the ground the text or chip sits on).
qreal inkContrast(const QImage& image, const QRect& area)
{
    // The ground is sampled one pixel in from the corner, and every pixel of the area, edges
    // included, is compared with it.
    const QColor ground = image.pixelColor(area.topLeft() + QPoint(1, 1));
    // The search starts at 1, the ratio of a colour with itself, so a uniform area returns 1.
    qreal best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            best = std::max(best, ui::contrastRatio(image.pixelColor(x, y), ground));
        }
    }
    return best;
}

// A live switch of the desktop's appearance reaches every colour the pane
// resolved: the Label and Abbreviation text on their field boxes and the
// trigger chip's fill under its text read at 4.5:1 after each switch, read
// from the pixels, and the empty content's placeholder is muted in the new
// appearance.
TEST_F(EditorViewTest, ALiveAppearanceSwitchReachesEveryColourOfThePane)
{
    const auto work = addGroup("Work", 1, {makeSnippet("Signature", "sig", "Best")});
    // The application palette is saved here and restored at the end, so later tests don't inherit
    // the switched one.
    const QPalette before = QApplication::palette();
    QApplication::setPalette(ui::kitPalette(ui::Appearance::Light));
    model->setGroupID(work);
    build();
    clickRow(0);
    QApplication::processEvents();
    // Dark, Light, Dark checks that switching back and forth keeps resolving colours, not just the
    // first switch.
    for (const auto appearance : {ui::Appearance::Dark, ui::Appearance::Light, ui::Appearance::Dark}) {
        const char* name = appearance == ui::Appearance::Dark ? "dark" : "light";
        SCOPED_TRACE(name);
        QApplication::setPalette(ui::kitPalette(appearance));
        QApplication::processEvents();
        const QImage shot = view->grab().toImage();
        for (const char* field : {"snippetLabel", "snippetAbbreviation", "triggerChip"}) {
            auto* widget = view->findChild<QWidget*>(QString::fromLatin1(field));
            ASSERT_TRUE(widget && widget->isVisible()) << field;
            // The grab is of the whole view, so each widget's rect is mapped into view coordinates
            // first.
            const QRect area(widget->mapTo(view.get(), QPoint(0, 0)), widget->size());
            EXPECT_GE(inkContrast(shot, area), 4.5) << field;
        }
        auto* chip = view->findChild<QWidget*>(QStringLiteral("triggerChip"));
        // The chip's fill must be the field colour resolved for the appearance now active.
        EXPECT_EQ(chip->palette().color(QPalette::Window), ui::resolve(ui::Palette::field, appearance));
        QDir().mkpath(TYPLARK_TEST_OUTPUT);
        shot.save(QStringLiteral(TYPLARK_TEST_OUTPUT "/editor-live-%1.png").arg(QString::fromLatin1(name)));
    }
    // The content emptied: its placeholder shows in the current appearance.
    view->pane()->textView()->clear();
    QApplication::processEvents();
    QApplication::setPalette(ui::kitPalette(ui::Appearance::Light));
    QApplication::processEvents();
    bool placeholderSeen = false;
    for (auto* label : view->pane()->findChildren<QLabel*>()) {
        // The placeholder is recognised as the visible, mouse-transparent, word-wrapping label.
        // Any such label must be muted in the light appearance.
        if (label->isVisible() && label->testAttribute(Qt::WA_TransparentForMouseEvents) && label->wordWrap()) {
            placeholderSeen = true;
            EXPECT_EQ(label->palette().color(QPalette::WindowText),
                      ui::resolve(ui::Palette::muted, ui::Appearance::Light));
        }
    }
    EXPECT_TRUE(placeholderSeen);
    QApplication::setPalette(before);
}

// Someone on the keyboard reaches the toolbar and its neighbours with Tab,
// in the order they read, and sees where the focus is: each one draws a
// ring while it has the focus from the keyboard, none after a click.
TEST_F(EditorViewTest, ANewSnippetsLabelTakesTheFocusEvenWhenItsViewIsRebuiltFirst)
{
    const auto work = addGroup("Work", 1, {makeSnippet("Signature", "sig", "Best")});
    model->setGroupID(work);
    build();
    view->activateWindow();
    // Focus checks are only meaningful once the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    model->newSnippet();
    // The library changes before the focus is given (a save, a rename from
    // sync): the pane builds its view anew, and the new view's Label field
    // must still take the focus.
    store.rename(work, "Work and play");
    QLineEdit* label = nullptr;
    // Polls up to 5000 ms for the focus to reach a line edit holding "New Snippet". On failure it
    // prints the class of whatever holds the focus.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            label = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            return label && label->text() == QStringLiteral("New Snippet");
        },
        5000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    // The whole label is selected, so typing replaces the default name.
    EXPECT_EQ(label->selectedText(), QStringLiteral("New Snippet"));
}

TEST_F(EditorViewTest, TabWalksTheToolbarInOrderWithAVisibleRing)
{
    const auto work = addGroup("Work", 1, {makeSnippet("Signature", "sig", "Best")});
    model->setGroupID(work);
    build();
    clickRow(0);
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QAbstractButton* first = nullptr;
    for (auto* button : view->findChildren<ui::Button*>()) {
        // The start is found by its tooltip. If several buttons match, the last one found wins.
        if (button->toolTip() == QStringLiteral("New Snippet (Ctrl+N)")) {
            first = button;
        }
    }
    ASSERT_TRUE(first);
    // A stop's name is its accessible name, else a button's text, else its class name. The same
    // naming is used when matching widgets later.
    const auto nameOf = [](QWidget* w) {
        if (!w->accessibleName().isEmpty()) {
            return w->accessibleName();
        }
        auto* button = qobject_cast<QAbstractButton*>(w);
        return button ? button->text() : QString::fromLatin1(w->metaObject()->className());
    };
    // The focus reason is Tab, so the first button shows a keyboard ring from the start.
    first->setFocus(Qt::TabFocusReason);
    std::vector<QString> walked;
    std::map<QString, QImage> ringed;
    // Up to the content, which keeps Tab for itself.
    for (int i = 0; i < 60 && QApplication::focusWidget(); ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (focus->inherits("QTextEdit")) {
            break;
        }
        walked.push_back(nameOf(focus));
        // Each stop is grabbed while it holds keyboard focus. emplace keeps the first grab if a
        // name repeats.
        ringed.emplace(walked.back(), focus->grab().toImage());
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    const std::vector<QString> wanted{QStringLiteral("New Snippet"), QStringLiteral("Duplicate"),
                                      QStringLiteral("Delete"),      QStringLiteral("More"),
                                      QStringLiteral("New Group"),   QStringLiteral("Group Settings")};
    auto at = walked.begin();
    // Each search starts where the previous one matched, so the wanted names must appear in this
    // order. Other stops may lie between them.
    for (const QString& name : wanted) {
        at = std::find(at, walked.end(), name);
        ASSERT_NE(at, walked.end()) << name.toStdString() << " is not reached in order: "
                                    << QStringList(walked.begin(), walked.end()).join(u',').toStdString();
    }
    // The Insert token buttons are stops too.
    const auto chips = view->findChildren<app::PaletteChip*>();
    ASSERT_FALSE(chips.empty());
    EXPECT_NE(std::find(walked.begin(), walked.end(), nameOf(chips.front())), walked.end());

    // The ring: each stop looks different with the keyboard focus than without.
    QApplication::focusWidget()->clearFocus();
    for (const QString& name : wanted) {
        for (auto* widget : view->findChildren<QWidget*>()) {
            if (widget->isVisible() && nameOf(widget) == name && ringed.count(name)) {
                EXPECT_NE(widget->grab().toImage(), ringed.at(name)) << name.toStdString() << " shows no ring";
            }
        }
    }
    // A click focuses without a ring.
    QTest::mouseClick(chips.front(), Qt::LeftButton);
    EXPECT_FALSE(ui::showsFocus(*chips.front()));
}

TEST_F(EditorViewTest, SidebarRowsAndTheMoreMenuReachTheirTargets)
{
    addGroup("Work", 1, {makeSnippet("Sig", "sig"), makeSnippet("Sig two", "sig")});
    build();
    auto* sidebar = view->sidebar();
    // The All Snippets count is the two snippets. The Suggestions count comes from the links'
    // pendingSuggestions.
    EXPECT_EQ(sidebar->allSnippetsRow()->look().count, 2);
    EXPECT_EQ(sidebar->row("Suggestions")->look().count, 3);
    sidebar->row("Expansion Log")->clicked();
    sidebar->row("Statistics")->clicked();
    sidebar->row("Suggestions")->clicked();
    // Each row click reaches its own link, in the order clicked.
    EXPECT_EQ(opened, (std::vector<std::string>{"log", "statistics", "suggestions"}));
    std::unique_ptr<QMenu> more(view->makeMoreMenu(nullptr));
    EXPECT_EQ(more->actions().last()->text(), "Statistics");
    const auto groups = store.orderedGroups().size();
    sidebar->newGroupButton()->click();
    // The sidebar's new-group button adds one group to the store and opens it in the model.
    EXPECT_EQ(store.orderedGroups().size(), groups + 1);
    EXPECT_TRUE(model->group().has_value());
    EXPECT_EQ(model->group()->name, "New Group");
}

void shoot(EditorTest& test, EditorView& view, QSize size, const QString& name)
{
    (void)test;
    // Each appearance is applied, the view resized and events processed before the grab. One file
    // is saved per name and appearance.
    for (auto appearance : {ui::Appearance::Light, ui::Appearance::Dark}) {
        ui::applyAppearance(view, appearance);
        view.resize(size);
        QApplication::processEvents();
        const QString suffix = appearance == ui::Appearance::Light ? "light" : "dark";
        QDir().mkpath(TYPLARK_TEST_OUTPUT);
        EXPECT_TRUE(view.grab().save(QStringLiteral(TYPLARK_TEST_OUTPUT "/editor-%1-%2.png").arg(name, suffix)));
    }
}

TEST_F(EditorViewTest, Screenshots)
{
    core::SampleLibrary samples;
    for (auto& group : samples.groups(clock.now())) {
        store.add(group);
    }
    // The symbols pack is added at position 9 alongside the sample groups, to give a read-only
    // group for the last shot.
    const auto packGroup = core::BuiltInPacks::group(core::BuiltInPacks::symbols(), 9, clock.now());
    store.add(packGroup);
    const auto first = store.orderedGroups().front();
    ASSERT_GE(first.snippets.size(), 2u);
    // A duplicate conflict between the first two snippets, and a cluster, give the conflict
    // indicators something to show.
    link.conflictList = {matcher::Conflict::duplicate(first.snippets[0].id, first.snippets[1].id)};
    link.clusterList = {matcher::ConflictCluster{}};
    store.setSort(store.settings().sortFor(core::SortColumn::groups), core::SortColumn::groups);
    model->setGroupID(first.id);
    build();
    clickRow(0);
    // Control-clicking row 0 twice toggles it off and back on. The selection ends as rows 0 and 1,
    // two in all.
    clickRow(1, Qt::ControlModifier);
    clickRow(0, Qt::ControlModifier);
    clickRow(0, Qt::ControlModifier);
    EXPECT_EQ(model->selection().size(), 2u);
    // The menu bar takes its height from the window: the view gets the rest.
    shoot(*this, *view, {1240, 650}, "1240");
    shoot(*this, *view, {922, 530}, "922");
    // The widths sum to the window width: 200+1+260+1+460 = 922 and 236+1+300+1+702 = 1240.
    EXPECT_EQ(view->columns()->widths(922), (std::vector<int>{200, 1, 260, 1, 460}));
    EXPECT_EQ(view->columns()->widths(1240), (std::vector<int>{236, 1, 300, 1, 702}));

    // The pack group is shown with its first row selected, so the last shot shows the read-only
    // pane.
    model->setGroupID(packGroup.id);
    clickRow(0);
    shoot(*this, *view, {1240, 650}, "pack");
}

} // namespace
} // namespace typlark::test
