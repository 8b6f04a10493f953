// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVariantAnimation>

#include "SnippetBuilder.h"
#include "WindowDrag.h"
#include "app/expansion/FillInFormControls.h"
#include "app/expansion/FillInFormPresenter.h"
#include "app/expansion/FillInFormWindow.h"
#include "core/ManualScheduler.h"
#include "platform/fake/FakeFocusedElement.h"
#include "platform/fake/FakeWindowFocus.h"
#include "tokens/TokenRenderer.h"
#include "ui/KeySentence.h"

using namespace typlark;
using app::FormModel;
using app::FormPanel;
using app::FormWindowController;
using Kind = core::FormField::Kind;

namespace {

// Same builder as in the model tests, but fields default to on and carry a hint instead of a date
// format.
core::FormField field(std::string name, Kind kind, std::string defaultValue = {}, std::vector<std::string> choices = {},
                      bool on = true, std::string hint = {})
{
    core::FormField f;
    f.name = std::move(name);
    f.kind = kind;
    f.defaultValue = std::move(defaultValue);
    f.choices = std::move(choices);
    f.on = on;
    f.hint = std::move(hint);
    return f;
}

FormModel::Render renderer()
{
    return [](const FormModel& model) {
        tokens::RenderContext context;
        context.fillIns = model.values();
        context.sections = model.sections();
        return tokens::TokenRenderer::render(model.snippet().content, context).text();
    };
}

// The label becomes the window title; the content uses a text field, an area and a popup, with the
// popup inside the Signature section.
core::Snippet letter()
{
    return test::SnippetBuilder(";reply", "Hi {Name},\n\n{Body}\n{#Signature}\nBest, {Tone} regards{/}")
        .label("Customer reply");
}

// Counts the form's two outcomes, so tests can check that each fires exactly once.
struct Outcomes {
    int submits = 0;
    int cancels = 0;
};

// Sends one press and release of `key` to `target`; `key` is an int, so Qt::Key_* values pass
// straight through.
void press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(target, Qt::Key(key), modifiers);
}

} // namespace

class FormWindowTest : public ::testing::Test {
protected:
    // Name starts as Ada with a hint, Body as Thanks!, Tone has no default so it shows warm, and
    // Signature starts on; the two lambdas only count outcomes.
    FormWindowTest()
        : model(letter(),
                {field("Name", Kind::text, "Ada", {}, true, "Who the reply goes to"),
                 field("Body", Kind::area, "Thanks!"), field("Tone", Kind::popup, "", {"warm", "kind"}),
                 field("Signature", Kind::section, "", {}, true)},
                renderer())
        , form(
              model, [this] { ++outcomes.submits; }, [this] { ++outcomes.cancels; })
    {
        // Presents the panel as if under a caret at 200,150, then runs the event loop twice so
        // that events queued by presenting are handled before a test inspects the panel.
        form.present(QRect(200, 150, 2, 18));
        QApplication::processEvents();
        QApplication::processEvents();
    }

    // `model` and `outcomes` are declared before `form` because members initialise in declaration
    // order, and form's constructor receives `model` and lambdas that bump `outcomes`.
    FormModel model;
    Outcomes outcomes;
    FormWindowController form;
};

TEST_F(FormWindowTest, PanelSettingsAndScreenshot)
{
    FormPanel* panel = form.panel();
    // The title joins the snippet's label; the panel is a tool window kept on top and 460 wide.
    // The preview shows the signature because its section starts on and Tone took its first
    // choice.
    EXPECT_EQ(panel->windowTitle(), "Fill In: Customer reply");
    EXPECT_TRUE(panel->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ((panel->windowFlags() & Qt::WindowType_Mask), Qt::Tool);
    EXPECT_EQ(panel->width(), 460);
    EXPECT_EQ(panel->previewLabel()->text(), "Hi Ada,\n\nThanks!\n\nBest, warm regards");

    // Let the list's edge fade settle (it animates) before the picture.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto animations = panel->findChildren<QVariantAnimation*>();
            return std::none_of(animations.begin(), animations.end(), [](const QVariantAnimation* animation) {
                return animation->state() == QAbstractAnimation::Running;
            });
        },
        5000));
    // The image goes to the build's test output folder, which is created first in case it does not
    // exist yet.
    std::filesystem::create_directories(TYPLARK_TEST_OUTPUT);
    const QString path = QStringLiteral(TYPLARK_TEST_OUTPUT "/fill-in-form.png");
    ASSERT_TRUE(panel->grab().save(path));
}

// The form moves by a drag on its background, in its header.
TEST_F(FormWindowTest, ADragOnTheBackgroundMovesIt)
{
    FormPanel* panel = form.panel();
    // A point 8 px in from the top right corner; the first check proves it is background and not a
    // focusable control before the drag helper tries it.
    const QPoint at(panel->width() - 8, 8);
    EXPECT_EQ(panel->childAt(at) ? panel->childAt(at)->focusPolicy() : Qt::NoFocus, Qt::NoFocus)
        << "a control, not the background";
    EXPECT_TRUE(typlark::test::followsADragAt(*panel, at));
}

TEST_F(FormWindowTest, TheFooterSentenceFitsOnOneLine)
{
    auto* sentence = form.panel()->findChild<ui::KeySentence*>();
    ASSERT_TRUE(sentence);
    // The height at a very wide width is the one-line height. At its real width the sentence must
    // need no more than that, and its actual height may exceed it by at most 2 px.
    const int oneLine = sentence->heightForWidth(10'000);
    EXPECT_LE(sentence->heightForWidth(sentence->width()), oneLine) << sentence->width();
    EXPECT_LE(sentence->height(), oneLine + 2);
}

TEST_F(FormWindowTest, FirstTextFieldHasFocusAndTabCyclesTheFieldsOnly)
{
    FormPanel* panel = form.panel();
    const QList<QWidget*> fields = panel->formFields();
    // Four fields in form order: line edit, plain text edit, popup, checkbox.
    ASSERT_EQ(fields.size(), 4);
    EXPECT_TRUE(qobject_cast<QLineEdit*>(fields[0]));
    EXPECT_TRUE(qobject_cast<QPlainTextEdit*>(fields[1]));
    EXPECT_TRUE(dynamic_cast<app::FormPopUp*>(fields[2]));
    EXPECT_TRUE(dynamic_cast<app::FormCheckbox*>(fields[3]));
    // Each named for a screen reader, after its label (the checkbox by its
    // own text).
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(fields[i]->accessibleName().isEmpty()) << i;
    }
    EXPECT_EQ(fields[1]->accessibleName(), "Body");
    panel->focusFirstField();
    EXPECT_EQ(panel->currentField(), fields[0]);

    // Four forward moves wrap around, since the first field follows the checkbox, hence i % 4; one
    // backward move from the first field wraps to the checkbox.
    for (int i = 1; i <= 4; ++i) {
        panel->moveFocus(true);
        EXPECT_EQ(panel->currentField(), fields[i % 4]) << i;
    }
    panel->moveFocus(false);
    EXPECT_EQ(panel->currentField(), fields[3]);

    // Tab in the multi-line field moves on instead of inserting a tab.
    fields[1]->setFocus();
    // The panel is made the active window so the Tab press is handled as a user's would be.
    QApplication::setActiveWindow(panel);
    press(fields[1], Qt::Key_Tab);
    // Body still reads Thanks!, so no tab character was inserted.
    EXPECT_EQ(model.value("Body"), "Thanks!");
    EXPECT_EQ(panel->currentField(), fields[2]);
}

TEST_F(FormWindowTest, EditsReachTheModelAndThePreviewAtOnce)
{
    FormPanel* panel = form.panel();
    auto* name = qobject_cast<QLineEdit*>(panel->formFields()[0]);
    name->setFocus();
    // Typing into the line edit updates the model and the preview with no extra step.
    QTest::keyClicks(name, "!");
    EXPECT_EQ(model.value("Name"), "Ada!");
    EXPECT_TRUE(panel->previewLabel()->text().startsWith("Hi Ada!,"));

    auto* box = dynamic_cast<app::FormCheckbox*>(panel->formFields()[3]);
    ASSERT_TRUE(box->isChecked());
    box->setFocus();
    // Space clears the checkbox, which turns the Signature section off and drops it from the
    // preview.
    press(box, Qt::Key_Space);
    EXPECT_FALSE(model.section("Signature"));
    EXPECT_EQ(panel->previewLabel()->text(), "Hi Ada!,\n\nThanks!\n");
}

TEST_F(FormWindowTest, ReturnExpandsEscapeAndCloseCancel)
{
    FormPanel* panel = form.panel();
    auto* name = panel->formFields()[0];
    press(name, Qt::Key_Return);
    EXPECT_EQ(outcomes.submits, 1);
    press(name, Qt::Key_Escape);
    EXPECT_EQ(outcomes.cancels, 1);
    // Closing the panel's window counts as a cancel, yet the panel stays visible until
    // form.close() below.
    panel->close(); // the close button
    EXPECT_EQ(outcomes.cancels, 2);
    EXPECT_TRUE(panel->isVisible());
    form.close(); // the caller's close reports nothing
    EXPECT_EQ(outcomes.cancels, 2);
    EXPECT_FALSE(panel->isVisible());
}

TEST(FormPanel, PreviewKeepsOneLineWhenEmptyAndFiveAtMost)
{
    // An empty preview shows one space so the label keeps a line; a longer one is cut to its first
    // five lines.
    EXPECT_EQ(FormPanel::shownPreview(""), " ");
    EXPECT_EQ(FormPanel::shownPreview("1\n2\n3\n4\n5\n6\n7"), "1\n2\n3\n4\n5");
}

TEST(FormWindowController, PlacedAtTheCaretAndKeptOnScreen)
{
    const QRect screen(0, 0, 1000, 800);
    const QSize size(460, 300);
    // Caret at 100,100 with height 20: the panel takes the caret's x and sits 6 px below it,
    // 100+20+6 = 126. At y 700 it would end at 1026, past the 800-high screen, so it goes above:
    // 700-300-6 = 394. At x 900 it would end at 1360, so x is pulled in to 1000-460 = 540.
    EXPECT_EQ(FormWindowController::placement(QRect(100, 100, 2, 20), size, screen), QPoint(100, 126));
    // No room below: above the caret.
    EXPECT_EQ(FormWindowController::placement(QRect(100, 700, 2, 20), size, screen), QPoint(100, 394));
    // Near the right edge: pulled in.
    EXPECT_EQ(FormWindowController::placement(QRect(900, 100, 2, 20), size, screen), QPoint(540, 126));
}

TEST(FormPanelOnlyToggles, FirstControlGetsTheFocus)
{
    // A snippet with nothing but an abbreviation is enough to build a form.
    core::Snippet s;
    s.abbreviation = ";t";
    // Only a toggle and a popup, no text field: focusFirstField falls back to the first control,
    // the checkbox.
    FormModel model(s, {field("A", Kind::toggle), field("B", Kind::popup, "", {"x"})}, renderer());
    FormWindowController form(
        model, [] {}, [] {});
    form.present();
    QApplication::processEvents();
    form.panel()->focusFirstField();
    EXPECT_TRUE(dynamic_cast<app::FormCheckbox*>(form.panel()->currentField()));
}

TEST(FillInFormPresenter, AnswersOnceAfterTheHandBackDelay)
{
    core::ManualClock clock;
    core::ManualScheduler scheduler(clock);
    // No focused-element source is given, so the form has no caret to sit under.
    app::FillInFormPresenter presenter(nullptr, scheduler, std::make_unique<platform::FakeWindowFocus>());
    core::Snippet s = letter();
    // The presenter's render callback gets a pair: first the text answers, second the section
    // flags.
    const auto render = [](const app::FillInFormPresenter::Values& values) { return "Hi " + values.first.at("Name"); };

    std::vector<std::optional<app::FillInFormPresenter::Values>> answers;
    int submitted = 0;
    presenter.ask(
        s, {field("Name", Kind::text, "Ada"), field("Signature", Kind::section, "", {}, false)}, render,
        [&answers](auto values) { answers.push_back(std::move(values)); }, [&submitted] { ++submitted; });
    ASSERT_EQ(presenter.openForms(), 1u);
    FormPanel* panel = presenter.newest()->panel();
    EXPECT_EQ(panel->previewLabel()->text(), "Hi Ada");
    auto* name = qobject_cast<QLineEdit*>(panel->formFields()[0]);
    name->setFocus();
    QTest::keyClicks(name, "m");
    EXPECT_EQ(panel->previewLabel()->text(), "Hi Adam");
    press(name, Qt::Key_Return);
    // The second Return finds the form already answered and adds nothing.
    press(name, Qt::Key_Return); // a second Return is ignored
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(submitted, 1) << "the answer is announced at once, the values after the delay";
    // The values arrive 140 ms after submitting: nothing at 139 ms, and the single answer at 140.
    scheduler.advance(std::chrono::milliseconds(139));
    EXPECT_TRUE(answers.empty());
    scheduler.advance(std::chrono::milliseconds(1));
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0]);
    EXPECT_EQ(answers[0]->first.at("Name"), "Adam");
    EXPECT_EQ(answers[0]->second.at("Signature"), false);
    EXPECT_EQ(presenter.openForms(), 0u);

    // Escape reaching both the panel and the Cancel button: one answer.
    presenter.ask(
        s, {field("Name", Kind::text)}, render, [&answers](auto values) { answers.push_back(std::move(values)); },
        [&submitted] { ++submitted; });
    FormPanel* second = presenter.newest()->panel();
    // Escape and the window's close both cancel; the pair yields one empty answer.
    press(second->formFields()[0], Qt::Key_Escape);
    second->close();
    scheduler.advance(std::chrono::seconds(1));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[1]);
    EXPECT_EQ(submitted, 1) << "a cancelled form is not answered";
}

TEST(FillInFormPresenter, PlacedUnderTheCaretOfTheFocusedField)
{
    core::ManualClock clock;
    core::ManualScheduler scheduler(clock);
    platform::FakeFocusedElement element;
    element.field().bounds = platform::ScreenRect{300, 200, 2, 18};
    platform::FakeFocusedElementSource focus(element);
    app::FillInFormPresenter presenter(&focus, scheduler, std::make_unique<platform::FakeWindowFocus>());
    presenter.ask(letter(), {field("Name", Kind::text)}, {}, [](auto) {});
    const QPoint at = presenter.newest()->panel()->pos();
    // Under the field's caret: x 300 and y 200+18+6 = 224, the same 6 px gap that placement()
    // uses.
    EXPECT_EQ(at, QPoint(300, 224));
}
