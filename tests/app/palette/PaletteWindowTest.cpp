// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>

#include "LibraryFixture.h"
#include "WindowDrag.h"
#include "app/palette/PaletteModel.h"
#include "app/palette/PaletteRow.h"
#include "app/palette/PaletteWindow.h"
#include "app/palette/SearchPaletteController.h"
#include "platform/fake/FakeWindowFocus.h"
#include "ui/Appearance.h"

using namespace typlark;
using namespace typlark::app;
using test::LibraryFixture;

namespace {

// Widget tests of PaletteWindow over a PaletteModel, plus the Search Snippets controller's
// keyboard and drag handling. The fixture builds six snippets in two groups. It records insert and
// edit hooks, the model's onDone as "hide" and the window's onEscape as "escape" in `calls`. The
// model's onChange refreshes the window, so a query set on the model alone shows up in rows,
// footer and empty text. key sends key events straight to the query field. save applies an
// appearance, shows the window and writes a PNG into TYPLARK_TEST_OUTPUT.
struct WindowFixture : LibraryFixture {
    std::vector<std::string> calls;
    std::unique_ptr<PaletteModel> model;
    std::unique_ptr<PaletteWindow> window;

    WindowFixture()
    {
        auto sig = snippet("sig", "Signature", "Best regards,\nAda Lovelace", {"mail"});
        // Twelve uses, the last one now, give Signature the only non-zero usage, so it heads the
        // list for the empty query.
        sig.rare().expansionCount = 12;
        sig.rare().lastExpandedAt = clock.now();
        addGroup("Work",
                 {sig, snippet("addr", "Office address", "1 Analytical Way, London"),
                  snippet("mtg", "Meeting follow-up", "Thanks for the meeting today. Here is what we agreed:"),
                  snippet("tyvm", "Thank you very much", "Thank you very much!")});
        addGroup("Personal",
                 {snippet("bday", "Birthday wishes", "Happy birthday! {cursor}"),
                  snippet("eml", "Personal email", "ada@example.org")});
        PaletteModel::Hooks hooks;
        hooks.insert = [this](const core::Snippet& s, std::function<void(bool)> done) {
            calls.push_back("insert " + s.label);
            done(true);
        };
        hooks.showEditor = [this](const core::Uuid&) { calls.push_back("edit"); };
        hooks.targetAppName = [] { return std::string("Text Editor"); };
        model = std::make_unique<PaletteModel>(store, recorder, scheduler, clock, hooks);
        // The callback gives the library's total, the "of M" in the footer's "N of M".
        window = std::make_unique<PaletteWindow>(*model, [this] { return store.snippetCount(); });
        // onChange is set before reset so the first results already reach the window.
        model->onChange = [this] { window->refresh(); };
        model->onDone = [this] { calls.push_back("hide"); };
        window->onEscape = [this] { calls.push_back("escape"); };
        model->reset();
    }

    // Keys go to the query field because that is where the palette reads them. With empty text a
    // shortcut types nothing.
    void key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(window->queryField(), &press);
    }

    void save(const QString& name, ui::Appearance appearance)
    {
        // The appearance is applied before refresh so the rows are rebuilt in the new colours.
        // processEvents lets the shown window lay out and paint before grab.
        ui::applyAppearance(*window, appearance);
        window->refresh();
        window->show();
        QApplication::processEvents();
        // mkpath creates the output folder if it does not exist yet, so save can write into it.
        QDir().mkpath(TYPLARK_TEST_OUTPUT);
        window->grab().save(QStringLiteral(TYPLARK_TEST_OUTPUT "/") + name);
    }
};

} // namespace

TEST(PaletteWindow, RowsFooterAndScreenshots)
{
    WindowFixture f;
    ASSERT_EQ(f.window->rows().size(), 6u);
    EXPECT_EQ(f.window->rows()[0]->hit().snippet.label, "Signature");
    // Quick picks are numbered from Ctrl+1 for the first row.
    EXPECT_EQ(f.window->rows()[0]->quickPick(), "Ctrl+1");
    EXPECT_EQ(f.window->footerStatus(), "6 of 6");
    f.save("palette-light.png", ui::Appearance::Light);
    f.save("palette-dark.png", ui::Appearance::Dark);

    f.window->queryField()->setText("th");
    // setText does not emit textEdited in Qt, so the test emits it to stand for typing; that is
    // the signal that carries the text to the model.
    emit f.window->queryField()->textEdited("th");
    EXPECT_EQ(f.window->footerStatus(), QStringLiteral("%1 of 6").arg(f.model->results().size()));
    f.save("palette-query-light.png", ui::Appearance::Light);

    // Only the model is told; the window learns of it through onChange.
    f.model->setQuery("zzzz");
    EXPECT_EQ(f.window->emptyText(), "Nothing matches \"zzzz\".");
    f.save("palette-nothing-dark.png", ui::Appearance::Dark);
}

TEST(PaletteWindow, EmptyLibrary)
{
    LibraryFixture lib;
    // Empty hooks and a count of zero: both texts come from the library being empty rather than
    // from a query.
    PaletteModel model(lib.store, lib.recorder, lib.scheduler, lib.clock, {});
    PaletteWindow window(model, [] { return std::size_t(0); });
    model.onChange = [&] { window.refresh(); };
    model.reset();
    EXPECT_EQ(window.emptyText(), "No snippets yet.");
    EXPECT_EQ(window.footerStatus(), "0 of 0");
    for (auto appearance : {ui::Appearance::Light, ui::Appearance::Dark}) {
        ui::applyAppearance(window, appearance);
        window.show();
        QApplication::processEvents();
        QDir().mkpath(TYPLARK_TEST_OUTPUT);
        window.grab().save(QStringLiteral(TYPLARK_TEST_OUTPUT "/palette-empty-%1.png")
                               .arg(appearance == ui::Appearance::Light ? "light" : "dark"));
    }
}

// Two Downs from row 0 reach 2, and Up returns to 1. Ctrl+3 picks index 2, hiding at once and
// inserting only after the 60 ms delay. Ctrl+E hides and then opens the editor. Ctrl+Return
// submits, so only "hide" appears until the scheduler runs.
TEST(PaletteWindow, Keys)
{
    WindowFixture f;
    f.key(Qt::Key_Down);
    f.key(Qt::Key_Down);
    EXPECT_EQ(f.model->selected(), 2u);
    f.key(Qt::Key_Up);
    EXPECT_EQ(f.model->selected(), 1u);

    // Ctrl+0 and Ctrl+Shift+3 do not pick; Ctrl+3 does.
    f.key(Qt::Key_0, Qt::ControlModifier);
    f.key(Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(f.calls.empty());
    f.key(Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(f.calls, (std::vector<std::string>{"hide"}));
    f.scheduler.advance(std::chrono::milliseconds(60));
    EXPECT_EQ(f.calls.back(), "insert " + f.model->results()[2].snippet.label);

    f.calls.clear();
    f.key(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(f.calls, (std::vector<std::string>{"hide", "edit"}));
    f.calls.clear();
    f.key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(f.calls, (std::vector<std::string>{"hide"}));
    f.key(Qt::Key_Escape);
    EXPECT_EQ(f.calls.back(), "escape");

    // A plain e is typed into the query.
    f.calls.clear();
    // The event's text is what the line edit inserts; with the modifier absent, E is no shortcut.
    f.key(Qt::Key_E, Qt::NoModifier, QStringLiteral("e"));
    EXPECT_TRUE(f.calls.empty());
    EXPECT_EQ(f.window->queryField()->text(), "e");
    EXPECT_EQ(f.model->query(), "e");

    // Return with no results leaves the palette open.
    f.model->setQuery("zzzz");
    // Submit has no row to act on, so neither hide nor insert is recorded.
    f.key(Qt::Key_Return);
    EXPECT_TRUE(f.calls.empty());
}

// The palette holds the keyboard while it shows, so the Search Snippets
// shortcut reaches it and not the desktop-wide grab: pressed there it hides
// the palette when its key comes up and gives the keyboard back to the
// window it was opened over. A drag on its background (it has no title
// bar) moves it.
TEST(SearchPalette, TheShortcutPressedInsideHidesItAndADragMovesIt)
{
    LibraryFixture f;
    f.addGroup("Work", {LibraryFixture::snippet("sig", "Signature", "Best regards")});
    // 42 is the window the palette is opened over, to which the keyboard must go back.
    platform::FakeWindowFocus focus;
    focus.active = 42;
    SearchPaletteController::Dependencies deps{f.store, f.recorder, f.scheduler, f.clock};
    deps.focus = &focus;
    // The modifiers must equal Ctrl+Shift exactly, not merely include them.
    deps.isToggleShortcut = [](const QKeyEvent& event) {
        return event.key() == Qt::Key_Space && event.modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
    };
    SearchPaletteController palette(deps);
    palette.show();
    ASSERT_TRUE(palette.visible());
    PaletteWindow& window = *palette.window();

    // The point lies 12 above the bottom edge. The test helper returns true when the window moved
    // with the drag, and the palette stays open after it.
    EXPECT_TRUE(test::followsADragAt(window, QPoint(400, window.height() - 12)));
    EXPECT_TRUE(palette.visible());

    // 7 is the palette's own window, so closing must change it back to 42.
    focus.active = 7; // the palette has the keyboard now
    const auto send = [&](QEvent::Type type, int key, Qt::KeyboardModifiers mods, bool repeat = false,
                          const QString& text = {}) {
        QKeyEvent event(type, key, mods, text, repeat);
        QApplication::sendEvent(window.queryField(), &event);
    };
    const auto both = Qt::ControlModifier | Qt::ShiftModifier;
    send(QEvent::KeyPress, Qt::Key_Space, both, false, QStringLiteral(" "));
    // The first press and an auto-repeat press both leave the palette open, and the space is not
    // typed into the query.
    send(QEvent::KeyPress, Qt::Key_Space, both, true, QStringLiteral(" "));
    EXPECT_TRUE(palette.visible()) << "it acts when the key comes up";
    EXPECT_EQ(window.queryField()->text(), "");
    // A release marked as repeat belongs to auto-repeat, so it is ignored.
    send(QEvent::KeyRelease, Qt::Key_Space, both, true);
    EXPECT_TRUE(palette.visible()) << "a repeat's release is not the key coming up";
    // The real release comes with no modifiers, as they may be up already, and still hides the
    // palette and hands the keyboard back to 42.
    send(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    EXPECT_FALSE(palette.visible());
    EXPECT_EQ(focus.active, 42);

    // Shown again: a space without the modifiers is part of the query.
    palette.show();
    // Without Ctrl+Shift the key is ordinary text, and its release does not hide the palette.
    send(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, false, QStringLiteral(" "));
    send(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    EXPECT_TRUE(palette.visible());
    EXPECT_EQ(window.queryField()->text(), " ");
}
