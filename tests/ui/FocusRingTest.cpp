// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <functional>

#include "ui/Appearance.h"
#include "ui/Button.h"
#include "ui/DeckLineEdit.h"
#include "ui/DeckNumberField.h"
#include "ui/DeckSegmented.h"
#include "ui/DeckSelect.h"
#include "ui/DeckSwitch.h"
#include "ui/FocusRing.h"
#include "ui/KeySentence.h"
#include "ui/KitStyle.h"
#include "ui/LabeledField.h"
#include "ui/PathWell.h"

using namespace typlark::ui;

namespace {

// The share of pixels in the band along the edge of `area` (where the ring
// sits) that changed clearly between the two pictures.
double changedEdgeShare(const QImage& before, const QImage& after, QRect area, int band)
{
    // Both pictures are converted to ARGB32 so that pixelColor compares like with like.
    const QImage a = before.convertToFormat(QImage::Format_ARGB32);
    const QImage b = after.convertToFormat(QImage::Format_ARGB32);
    // Pictures of different sizes count as fully changed.
    if (a.size() != b.size()) {
        return 1.0;
    }
    int changed = 0;
    int counted = 0;
    // A null area means the whole picture.
    area = area.isNull() ? a.rect() : area;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // A pixel counts when it lies within `band` pixels of any side. With band 3 on a
            // 10-wide area, that is columns 0–2 and 7–9.
            const bool edge = x < area.left() + band || y < area.top() + band || x > area.right() - band
                || y > area.bottom() - band;
            if (!edge) {
                continue;
            }
            ++counted;
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            // The four channel differences are summed. A pixel counts as changed only when the sum
            // exceeds 60, so small shifts are ignored.
            const int difference = std::abs(p.red() - q.red()) + std::abs(p.green() - q.green())
                + std::abs(p.blue() - q.blue()) + std::abs(p.alpha() - q.alpha());
            changed += difference > 60 ? 1 : 0;
        }
    }
    // An area with no edge pixels gives 0 instead of dividing by zero.
    return counted == 0 ? 0.0 : double(changed) / counted;
}

// Describes one control to test. The name appears in failure messages and in the screenshot file
// name.
struct Control {
    const char* name;
    // Builds the control in `parent` and returns the widget that takes the
    // focus (a part of it for compound controls).
    std::function<QWidget*(QWidget* parent)> make;
    // Where in the focused widget the ring goes; null for all of it.
    std::function<QRect(const QWidget&)> ringArea = [](const QWidget&) { return QRect(); };
    // The widget that draws the ring: the focused one, or a frame around it.
    std::function<QWidget*(QWidget* focused)> drawer = [](QWidget* focused) { return focused; };
};

} // namespace

// Each focusable control of the kit grabbed with and without keyboard focus,
// in both appearances: the focused picture must differ visibly along the
// control's edge. Screenshots of every focused control are written.
TEST(FocusRing, EveryKitControlShowsWhereTheFocusIs)
{
    // Stock controls draw their focus through the application's style.
    if (!dynamic_cast<KitStyle*>(QApplication::style())) {
        // The kit style is installed only if it is not already the application style, so repeated
        // tests do not reinstall it.
        installKitStyle();
    }
    const std::vector<Control> controls{
        {"primary", [](QWidget* p) { return new Button(QStringLiteral("Continue"), ButtonStyles::primary, p); }},
        {"secondary", [](QWidget* p) { return new Button(QStringLiteral("Check Again"), ButtonStyles::secondary, p); }},
        {"link", [](QWidget* p) { return new Button(QStringLiteral("Learn more"), ButtonStyles::textLink, p); }},
        {"toolbar", [](QWidget* p) { return new Button(QStringLiteral("Duplicate"), ButtonStyles::toolbar, p); }},
        {"toolbar-icon",
         [](QWidget* p) {
             auto* b = new Button(QString(), ButtonStyles::toolbarIcon, p);
             b->setSymbol(QStringLiteral("plus"));
             return b;
         }},
        {"switch-off", [](QWidget* p) { return brandSwitch(QStringLiteral("Expand"), p); }},
        {"switch-on",
         [](QWidget* p) {
             // The ring is looked for on the 34-pixel-wide track at the right end, not on the
             // label.
             auto* s = brandSwitchLabelled(QStringLiteral("Play a sound"), p);
             s->setChecked(true);
             return s;
         },
         // The track, at the right end.
         [](const QWidget& w) { return QRect(w.width() - 34, 0, 34, w.height()); }},
        {"select",
         [](QWidget* p) {
             return new DeckSelect(1, {{1, QStringLiteral("Type the text")}, {2, QStringLiteral("Paste it")}}, 200, p);
         }},
        {"segmented-chosen",
         [](QWidget* p) {
             auto* s = new DeckSegmented(QStringLiteral("Theme"),
                                         {{QStringLiteral("System"), 0}, {QStringLiteral("Light"), 1}}, 0, 200, p);
             // front() and back() assume findChildren keeps construction order. Here they pick the
             // selected segment (value 0) and the unselected one.
             return s->findChildren<QAbstractButton*>().front();
         }},
        {"segmented-other",
         [](QWidget* p) {
             auto* s = new DeckSegmented(QStringLiteral("Theme"),
                                         {{QStringLiteral("System"), 0}, {QStringLiteral("Light"), 1}}, 0, 200, p);
             return s->findChildren<QAbstractButton*>().back();
         }},
        {"number",
         [](QWidget* p) {
             auto* n = new DeckNumberField(5, 1, 120, QStringLiteral("seconds"), p);
             // The focus goes to the inner line edit, not to the field as a whole.
             return static_cast<QWidget*>(n->lineEdit());
         }},
        {"line-edit",
         [](QWidget* p) {
             auto* e = new DeckLineEdit(p);
             e->setFixedWidth(200);
             e->setText(QStringLiteral("Filter"));
             return e;
         }},
        {"path-well",
         [](QWidget* p) {
             auto* w = new PathWell(QStringLiteral("/home/someone/Snippets"), p);
             w->setFixedWidth(260);
             return w;
         }},
        {"key-sentence-link",
         [](QWidget* p) {
             auto* s = new KeySentence(QStringLiteral("Press [[Ctrl+V]] or open [Settings…](typlark://settings)."), 3,
                                       p);
             // The focusable part is the first label whose policy is not NoFocus. If there is
             // none, the null return fails the check below.
             for (QLabel* label : s->findChildren<QLabel*>()) {
                 if (label->focusPolicy() != Qt::NoFocus) {
                     return static_cast<QWidget*>(label);
                 }
             }
             return static_cast<QWidget*>(nullptr);
         }},
        {"stock-check-box", [](QWidget* p) { return new QCheckBox(QStringLiteral("Show in the list"), p); }},
        {"labeled-field",
         [](QWidget* p) {
             // The edit starts without a parent. The field's box, its parent, is what draws the
             // ring, so the drawer returns parentWidget().
             auto* edit = new QLineEdit(QStringLiteral("Ada"));
             auto* field = new LabeledField(QStringLiteral("Name"), true, edit, p);
             field->setFixedWidth(220);
             return static_cast<QWidget*>(edit);
         },
         [](const QWidget&) { return QRect(); }, [](QWidget* focused) { return focused->parentWidget(); }},
    };
    // TYPLARK_TEST_OUTPUT is joined to the literal at compile time, so it must be a string
    // literal.
    const QString dir = QStringLiteral(TYPLARK_TEST_OUTPUT "/ui/focus");
    QDir().mkpath(dir);
    for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        const QString suffix = appearance == Appearance::Light ? QStringLiteral("light") : QStringLiteral("dark");
        for (const Control& control : controls) {
            QWidget window;
            auto* row = new QHBoxLayout(&window);
            row->setContentsMargins(12, 12, 12, 12);
            QWidget* target = control.make(&window);
            ASSERT_NE(target, nullptr) << control.name;
            // Walks up from the focus target to the window's direct child, so that compound
            // controls are laid out whole.
            QWidget* top = target;
            while (top->parentWidget() != &window) {
                top = top->parentWidget();
            }
            row->addWidget(top);
            applyAppearance(window, appearance);
            window.show();
            QApplication::setActiveWindow(&window);
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            // Each control must be reachable with Tab, since the ring is meant for keyboard focus.
            ASSERT_NE(target->focusPolicy() & Qt::TabFocus, 0) << control.name << " is not reachable with Tab";

            // The window takes the focus first, so the "without" picture has no ring from an
            // earlier focus.
            window.setFocus();
            QApplication::processEvents();
            QWidget* drawer = control.drawer(target);
            const QImage without = drawer->grab().toImage();
            // A Tab reason is given so that the ring appears as it would for keyboard navigation.
            target->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            ASSERT_TRUE(target->hasFocus()) << control.name;
            const QImage with = drawer->grab().toImage();
            with.save(dir + QStringLiteral("/%1-%2.png").arg(QString::fromLatin1(control.name), suffix));
            // More than a fifth of the 3-pixel edge band must change clearly between the two
            // pictures.
            EXPECT_GT(changedEdgeShare(without, with, control.ringArea(*drawer), 3), 0.2)
                << control.name << " in " << suffix.toStdString() << ": the focus does not show";
        }
    }
}

// Rings are for the keyboard: a click that gives a button the focus shows
// none (the welcome's rail chip kept one after each click), a key pressed
// there or Tab brings it, and a text field shows its focus however it came.
TEST(FocusRing, AClickGivesTheFocusWithoutARing)
{
    if (!dynamic_cast<KitStyle*>(QApplication::style())) {
        installKitStyle();
    }
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* button = new Button(QStringLiteral("Check Again"), ButtonStyles::secondary, &window);
    // StrongFocus lets a mouse click give the button focus, which the test needs.
    button->setFocusPolicy(Qt::StrongFocus);
    auto* field = new QLineEdit(QStringLiteral("Ada"), &window);
    row->addWidget(button);
    row->addWidget(field);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.setFocus();
    QApplication::processEvents();
    // The plain picture is taken with the window focused, as the baseline for both comparisons.
    const QImage plain = button->grab().toImage();

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(button->hasFocus());
    EXPECT_FALSE(showsFocus(*button));
    // Zero changed edge pixels means the click left the button looking exactly as it did
    // unfocused.
    EXPECT_EQ(changedEdgeShare(plain, button->grab().toImage(), QRect(), 3), 0.0) << "a ring after a click";

    // A key pressed while the button already has focus turns its ring on.
    QTest::keyClick(button, Qt::Key_A);
    EXPECT_TRUE(showsFocus(*button)) << "a key pressed there shows where the focus is";
    EXPECT_GT(changedEdgeShare(plain, button->grab().toImage(), QRect(), 3), 0.2);

    // A line edit shows its focus even when a click gave it.
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_TRUE(showsFocus(*field));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(showsFocus(*button));
    // Moving the focus away and back with a Tab reason restores the ring that the click had
    // removed.
    field->setFocus(Qt::TabFocusReason);
    button->setFocus(Qt::BacktabFocusReason);
    EXPECT_TRUE(showsFocus(*button)) << "Tab brings the ring back";
}
