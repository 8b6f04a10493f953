// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSettings>
#include <QVBoxLayout>

#include "QtPath.h"
#include "TempDir.h"
#include "app/shortcuts/ShortcutField.h"
#include "app/shortcuts/ShortcutStore.h"
#include "ui/Appearance.h"

using namespace typlark;
using namespace typlark::app;
using shortcuts::KeyCombo;

namespace {

// Puts a ShortcutField for the search shortcut in a shown window above a second widget, so presses
// can land on the field, just outside it, or well away from it.
struct FieldFixture {
    test::TempDir dir;
    QSettings settings{test::qtPath(dir / "settings.ini"), QSettings::IniFormat};
    ShortcutStore store{settings};
    QWidget window;
    // field and elsewhere are owned by window through Qt parenting, so the fixture never deletes
    // them.
    ShortcutField* field;
    QWidget* elsewhere;
    // Each value onRecordingChanged reports, in order, so a test can check that both the start and
    // the end of recording were announced.
    std::vector<bool> recordingChanges;

    FieldFixture()
    {
        auto* column = new QVBoxLayout(&window);
        field = new ShortcutField(store, std::string(ShortcutStore::searchSnippets), &window);
        field->setFixedSize(180, 28);
        elsewhere = new QWidget(&window);
        elsewhere->setFixedSize(180, 60);
        column->addWidget(field);
        column->addWidget(elsewhere);
        field->onRecordingChanged = [this](bool on) { recordingChanges.push_back(on); };
        window.show();
        // Processing events after show lets the widgets take their geometry before tests map
        // points to global coordinates.
        QApplication::processEvents();
    }

    // sendEvent delivers the press straight to the field and returns after it is handled, so no
    // keyboard focus is needed.
    void key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(field, &press);
    }

    // A left-button press at a point local to target, with the matching global position computed
    // from target itself.
    void click(QWidget* target, QPoint at)
    {
        const QPointF global = target->mapToGlobal(QPointF(at));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    }

    // Switches appearance, lets the window repaint, and saves a screenshot into
    // TYPLARK_TEST_OUTPUT, creating the directory first. The images are only written, never
    // compared.
    void save(const QString& name, ui::Appearance appearance)
    {
        ui::applyAppearance(window, appearance);
        QApplication::processEvents();
        QDir().mkpath(TYPLARK_TEST_OUTPUT);
        window.grab().save(QStringLiteral(TYPLARK_TEST_OUTPUT "/") + name);
    }
};

} // namespace

TEST(ShortcutField, KeyPressesToCombinations)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        std::optional<std::string> display;
    };
    // Shifted symbols come back as the key they sit on: Key_Colon and Key_Exclam with Shift
    // display as ; and 1. A lone Control and Print give no combination.
    const Case cases[] = {
        {Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+Space"},
        {Qt::Key_E, Qt::MetaModifier | Qt::AltModifier, "Alt+Super+E"},
        {Qt::Key_Colon, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+;"},
        {Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl+Shift+1"},
        {Qt::Key_F5, Qt::AltModifier, "Alt+F5"},
        {Qt::Key_PageUp, Qt::ControlModifier, "Ctrl+Page Up"},
        {Qt::Key_Control, Qt::ControlModifier, std::nullopt},
        {Qt::Key_Print, Qt::ControlModifier, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto combo = ShortcutField::comboFor(c.key, c.mods);
        // The key code is printed on failure so the failing case can be found.
        EXPECT_EQ(combo ? std::optional(combo->display()) : std::nullopt, c.display) << c.key;
    }
}

// Walks one field through start, a rejected Shift-only press, a stored combination, near and far
// clicks, Escape and Backspace.
TEST(ShortcutField, RecordsClearsAndEndsOnAClickAway)
{
    FieldFixture f;
    // The click-away handling is installed before any press so the clicks below can end recording.
    ShortcutFieldClickAway::install();
    f.save("shortcut-field-light.png", ui::Appearance::Light);

    f.click(f.field, {10, 10});
    EXPECT_TRUE(f.field->recording());
    EXPECT_EQ(f.recordingChanges, (std::vector<bool>{true}));
    EXPECT_TRUE(f.store.recording());
    f.save("shortcut-field-recording-light.png", ui::Appearance::Light);
    f.save("shortcut-field-recording-dark.png", ui::Appearance::Dark);

    // Shift alone is no shortcut for the whole desktop: still recording.
    f.key(Qt::Key_A, Qt::ShiftModifier);
    EXPECT_TRUE(f.field->recording());
    f.key(Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(f.field->recording());
    // Ctrl+Alt+P is stored with KeyCombo::cmd for Ctrl and option for Alt.
    EXPECT_EQ(f.store.shortcut(ShortcutStore::searchSnippets), KeyCombo(35, KeyCombo::cmd | KeyCombo::option));
    EXPECT_TRUE(f.store.isStored(ShortcutStore::searchSnippets));
    f.save("shortcut-field-dark.png", ui::Appearance::Dark);

    // A click just outside the edge (within 3) keeps recording; further away ends it.
    f.click(f.field, {10, 10});
    ASSERT_TRUE(f.field->recording());
    // Two pixels below the field's bottom edge, turned into elsewhere's coordinates. The press
    // goes to the other widget yet stays inside the 3-pixel margin.
    const QPointF nearGlobal = f.field->mapToGlobal(QPointF(5, f.field->height() + 2));
    QMouseEvent nearField(QEvent::MouseButtonPress, f.elsewhere->mapFromGlobal(nearGlobal), nearGlobal, Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.elsewhere, &nearField);
    EXPECT_TRUE(f.field->recording());
    f.click(f.elsewhere, {100, 50});
    EXPECT_FALSE(f.field->recording());

    // Escape cancels; Backspace clears.
    f.click(f.field, {10, 10});
    f.key(Qt::Key_Escape);
    EXPECT_FALSE(f.field->recording());
    // Escape ends recording but leaves the stored shortcut in place.
    EXPECT_TRUE(f.store.shortcut(ShortcutStore::searchSnippets));
    f.click(f.field, {10, 10});
    f.key(Qt::Key_Backspace);
    // Backspace removes the shortcut and ends recording, as the last reported change and the
    // store's own flag confirm.
    EXPECT_FALSE(f.store.shortcut(ShortcutStore::searchSnippets));
    EXPECT_EQ(f.recordingChanges.back(), false);
    EXPECT_FALSE(f.store.recording());
}
