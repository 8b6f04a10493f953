// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "ui/Appearance.h"
#include "ui/Button.h"
#include "ui/DeckSegmented.h"
#include "ui/DeckSelect.h"
#include "ui/DeckSwitch.h"
#include "ui/Hairline.h"
#include "ui/KeyCap.h"
#include "ui/Kicker.h"
#include "ui/Palette.h"
#include "ui/PathWell.h"
#include "ui/ScrollFade.h"
#include "ui/Semicolon.h"
#include "ui/StatusPill.h"
#include "ui/SymbolIcons.h"
#include "ui/TokenLabel.h"
#include "ui/Typo.h"
#include "ui/WindowMover.h"

using namespace typlark::ui;

// Each button style sets a width and height in its size hint. The fixed-width styles give exactly
// 170 × 28 for a short label. A label wider than 170 grows past it, and the next check shows it
// then matches the plain primary style, so the 170 only acts as a floor.
TEST(Buttons, SizesFollowTheirStyles)
{
    Button primary(QStringLiteral("Go"), PrimaryButtonStyle{170});
    EXPECT_EQ(primary.sizeHint(), QSize(170, 28));
    Button secondary(QStringLiteral("Go"), SecondaryButtonStyle{170});
    EXPECT_EQ(secondary.sizeHint(), QSize(170, 28));
    const QString longLabel = QStringLiteral("A label much wider than one hundred and forty two pixels");
    Button wide(longLabel, PrimaryButtonStyle{170});
    EXPECT_GT(wide.sizeHint().width(), 170); // grows, never truncates
    Button plain(longLabel, ButtonStyles::primary);
    EXPECT_EQ(wide.sizeHint(), plain.sizeHint());

    // Once a symbol is set, the icon style keeps 30 × 28 even though the title is long, so the
    // title does not widen it.
    Button icon(QStringLiteral("A long title"), ButtonStyles::toolbarIcon);
    icon.setSymbol(QStringLiteral("magnifyingglass"));
    EXPECT_EQ(icon.sizeHint(), QSize(30, 28));
    Button toolbar(QStringLiteral("Sort"), ButtonStyles::toolbar);
    Button toolbarLonger(QStringLiteral("Sort by name"), ButtonStyles::toolbar);
    // Toolbar buttons share the 28-pixel height but take their width from the label, so a longer
    // label gives a wider hint.
    EXPECT_EQ(toolbar.sizeHint().height(), 28);
    EXPECT_GT(toolbarLonger.sizeHint().width(), toolbar.sizeHint().width());

    Button link(QStringLiteral("Docs"), ButtonStyles::textLink);
    Button web(QStringLiteral("Docs"), LinkButtonStyle{true});
    EXPECT_EQ(web.sizeHint().width() - link.sizeHint().width(), 3 + 9); // gap and arrow
}

TEST(Pills, GeometryOfPillsAndHairlines)
{
    // The third argument asks for the larger pill. Only the relative height is checked, so the
    // exact sizes can change without breaking the test.
    StatusPill small(QStringLiteral("Idle"), Tone::neutral);
    StatusPill large(QStringLiteral("Idle"), Tone::neutral, true);
    EXPECT_GT(large.sizeHint().height(), small.sizeHint().height());
    // A width of 90 works like the button width: short text gets exactly 90 and longer text grows
    // past it.
    StatusPill fixed(QStringLiteral("Ok"), Tone::success, false, 90);
    EXPECT_EQ(fixed.sizeHint().width(), 90);
    StatusPill grown(QStringLiteral("A far longer status text than ninety"), Tone::success, false, 90);
    EXPECT_GT(grown.sizeHint().width(), 90);

    QWidget host;
    auto* column = new QVBoxLayout(&host);
    // Zero margins let the hairline's width be compared directly with the host's 300.
    column->setContentsMargins(0, 0, 0, 0);
    auto* line = new Hairline(false);
    column->addWidget(line);
    host.resize(300, 50);
    // show() makes the layout assign geometry before width and height are read. A horizontal
    // hairline (false) spans the host and stays one pixel tall.
    host.show();
    EXPECT_EQ(line->width(), 300);
    EXPECT_EQ(line->height(), 1);
}

TEST(FormControls, SegmentedDividersFollowTheSelection)
{
    // Three segments carry the values 0, 1 and 2, with value 1 preselected. The checks below show
    // the control itself takes the given 260 width and a 28 height.
    DeckSegmented seg(QStringLiteral("Theme"),
                      {{QStringLiteral("System"), 0}, {QStringLiteral("Light"), 1}, {QStringLiteral("Dark"), 2}}, 1,
                      260);
    EXPECT_EQ(seg.width(), 260);
    EXPECT_EQ(seg.height(), 28);
    EXPECT_FALSE(seg.isSelected(0));
    EXPECT_TRUE(seg.isSelected(1));
    // The spy is attached after construction, so the initial selection is never counted.
    QSignalSpy spy(&seg, &DeckSegmented::selectionChanged);
    seg.show();
    // The test relies on finding exactly three button children in construction order, so
    // segments[2] is the one carrying value 2.
    auto segments = seg.findChildren<QAbstractButton*>();
    ASSERT_EQ(segments.size(), 3);
    segments[2]->click();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(seg.selection(), QVariant(2));
    // Selecting from code clears every segment. The count stays at 1, so unlike the click, it
    // emits no selectionChanged.
    seg.setSelection(7); // matches nothing: no segment selected
    EXPECT_FALSE(seg.isSelected(0) || seg.isSelected(1) || seg.isSelected(2));
    EXPECT_EQ(spy.count(), 1);

    // Selection matches by value, not by position, so two segments both carrying 1 are both shown
    // as selected.
    DeckSegmented twins(QStringLiteral("Twins"), {{QStringLiteral("A"), 1}, {QStringLiteral("B"), 1}}, 1, 100);
    EXPECT_TRUE(twins.isSelected(0) && twins.isSelected(1));
}

TEST(FormControls, SelectShowsTheFirstMatchingTitle)
{
    // The selected value comes first, then value–title pairs. Every entry with value 2 is checked,
    // but current() shows the first matching title, "Two".
    DeckSelect select(2, {{1, QStringLiteral("One")}, {2, QStringLiteral("Two")}, {2, QStringLiteral("Deux")}});
    EXPECT_EQ(select.current(), QStringLiteral("Two"));
    EXPECT_FALSE(select.isChecked(0));
    EXPECT_TRUE(select.isChecked(1) && select.isChecked(2));
    // A value with no entry leaves current() empty rather than falling back to any entry.
    select.setSelection(9);
    EXPECT_TRUE(select.current().isEmpty());
    EXPECT_EQ(select.sizeHint().height(), 28);
    // A given width of 120 fixes the hint at 120 × 28 despite the long title. Without a width, the
    // hint grows to fit the title.
    DeckSelect fixed(1, {{1, QStringLiteral("A very long title that will not fit")}}, 120);
    EXPECT_EQ(fixed.sizeHint(), QSize(120, 28));
    DeckSelect hugging(1, {{1, QStringLiteral("A very long title that will not fit")}});
    EXPECT_GT(hugging.sizeHint().width(), 120);
}

TEST(FormControls, PathWellAbbreviatesTheHomeFolder)
{
    // The home prefix becomes "~" only when the match ends at a separator or at the end of the
    // path. In the third case, "/home/anna" is left whole against "/home/ann".
    EXPECT_EQ(PathWell::abbreviated(QStringLiteral("/home/ann/Documents/x"), QStringLiteral("/home/ann")),
              QStringLiteral("~/Documents/x"));
    EXPECT_EQ(PathWell::abbreviated(QStringLiteral("/home/ann"), QStringLiteral("/home/ann")), QStringLiteral("~"));
    EXPECT_EQ(PathWell::abbreviated(QStringLiteral("/home/anna/x"), QStringLiteral("/home/ann")),
              QStringLiteral("/home/anna/x"));
    // Built from the real home folder so that the widget's own abbreviation applies, which the "~"
    // check below relies on.
    const QString path = QDir::homePath() + QStringLiteral("/.local/share/Typlark/library/groups/deeply/nested");
    PathWell well(path);
    // The accessible name keeps the full path even when the shown text is shortened.
    EXPECT_EQ(well.accessibleName(), QStringLiteral("Folder: ") + path);
    // A width of 160 is too narrow for this path. The widget must be shown so that width applies
    // before shownText is read.
    well.resize(160, 28);
    well.show();
    EXPECT_TRUE(well.shownText().contains(QChar(0x2026))); // shortened in the middle
    EXPECT_TRUE(well.shownText().startsWith(QStringLiteral("~")));
}

TEST(BrandViews, KeyCapsKickerAndMark)
{
    // A one-character cap is at least 18 × 18 before padding: 26 × 21.
    EXPECT_EQ(KeyCap::capSize(QStringLiteral("K")), QSize(26, 21));
    // isSymbol holds only for a single symbol character; two symbols together do not count.
    EXPECT_TRUE(KeyCap::isSymbol(QStringLiteral("⌘")));
    EXPECT_FALSE(KeyCap::isSymbol(QStringLiteral("⌘⇧")));
    EXPECT_NE(KeyCap::fontFor(QStringLiteral("⌘")).family(), QString()); // symbol font
    // A named key such as "Esc" gets a fixed-pitch font.
    EXPECT_TRUE(KeyCap::fontFor(QStringLiteral("Esc")).fixedPitch());
    // A blank key string makes no caps, so the row asks for no space at all.
    KeyCaps empty(QStringLiteral("  "), false);
    EXPECT_EQ(empty.sizeHint(), QSize(0, 0));

    Kicker kicker(QStringLiteral("general"), Palette::muted, false);
    // The kicker shows its text upper-cased. The marked variant of the same text is expected to be
    // exactly 11 pixels wider.
    EXPECT_EQ(kicker.shownText(), QStringLiteral("GENERAL"));
    Kicker marked(QStringLiteral("general"), Palette::muted, true);
    EXPECT_EQ(marked.sizeHint().width() - kicker.sizeHint().width(), 5 + 6);

    // Offered 5 × 13 the mark is limited by its height and centred across.
    const auto fit = Semicolon::fit(QRectF(0, 0, 5, 13));
    // The scale is 13 / 960 because that ratio is smaller than 5 / 350. The next check puts the
    // scaled span from 50 to 50 + 350 centred at 2.5, half the offered width.
    EXPECT_DOUBLE_EQ(fit.scale, 13.0 / 960.0);
    EXPECT_NEAR(fit.dx + 50 * fit.scale + 350 * fit.scale / 2, 2.5, 1e-9);
    // With 10 × 100 offered, 10 / 350 is the smaller ratio, so the width limits the scale. The
    // span from 30 to 30 + 960 is then centred at 50, half the height.
    const auto tall = Semicolon::fit(QRectF(0, 0, 10, 100));
    EXPECT_DOUBLE_EQ(tall.scale, 10.0 / 350.0);
    EXPECT_NEAR(tall.dy + 30 * tall.scale + 960 * tall.scale / 2, 50, 1e-9);
}

TEST(BrandViews, SwitchAnimatesOnlyAPress)
{
    QWidget window;
    // The labelled switch starts unchecked with its knob at 0.
    auto* sw = brandSwitchLabelled(QStringLiteral("Sound"), &window);
    window.show();
    EXPECT_DOUBLE_EQ(sw->knobPosition(), 0);
    sw->setChecked(true); // from elsewhere: no animation
    // Because the change did not come from a press, the knob is already at its end position 1.
    EXPECT_FALSE(sw->animating());
    EXPECT_DOUBLE_EQ(sw->knobPosition(), 1);
    // A click toggles off and starts the animation. knobPosition is mid-travel here, so it is not
    // checked.
    sw->click();
    EXPECT_FALSE(sw->isChecked());
    EXPECT_TRUE(sw->animating());
    // Once the switch is disabled, click() no longer toggles, as the check after it confirms.
    sw->setEnabled(false);
    sw->click();
    EXPECT_FALSE(sw->isChecked()); // disabled does not toggle
    auto* hidden = brandSwitch(QStringLiteral("Sound"), &window);
    // The bare switch is 34 × 20. The labelled one only has to be more than 8 pixels wider, so its
    // exact label width is left free.
    EXPECT_EQ(hidden->sizeHint(), QSize(34, 20));
    EXPECT_EQ(sw->sizeHint().width() - hidden->sizeHint().width() > 8, true);
}

TEST(WindowMove, DragOnTheBackgroundMovesTheWindow)
{
    QWidget window;
    window.resize(200, 120);
    auto* label = new QLabel(QStringLiteral("drag me"), &window);
    label->move(10, 10);
    auto* button = new Button(QStringLiteral("Press"), ButtonStyles::secondary, &window);
    button->move(10, 60);
    // Installed before show(). The window is then placed at 300,200, and every later move is
    // measured from the position read after exposure.
    movesWindowFromBackground(window);
    window.move(300, 200);
    window.show();
    // Waiting for exposure lets pos() reflect where the window actually landed before origin is
    // taken.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint origin = window.pos();

    // Under 3 pixels nothing moves; then the window follows without a jump.
    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(label, QPoint(6, 6));
    EXPECT_EQ(window.pos(), origin);
    // Sent as a raw event so that the global position can be set exactly. From the press at 5,5,
    // this is 3 pixels across, which still leaves the window in place.
    QMouseEvent move(QEvent::MouseMove, QPointF(8, 5), label->mapToGlobal(QPointF(8, 5)), Qt::NoButton, Qt::LeftButton,
                     {});
    QApplication::sendEvent(label, &move);
    EXPECT_EQ(window.pos(), origin);
    // The global position moves by 100, 50 from the previous event, and the window must move by
    // exactly that. No offset is left over from the threshold.
    QMouseEvent far(QEvent::MouseMove, QPointF(108, 55), label->mapToGlobal(QPointF(8, 5)) + QPointF(100, 50),
                    Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(label, &far);
    EXPECT_EQ(window.pos(), origin + QPoint(100, 50));
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(108, 55));

    // A drag that starts on a control belongs to the control.
    const QPoint before = window.pos();
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    // Local 60,60 is 55 pixels past the press on each axis, far beyond the threshold, yet the
    // window must stay where it was.
    QMouseEvent onButton(QEvent::MouseMove, QPointF(60, 60), button->mapToGlobal(QPointF(60, 60)), Qt::NoButton,
                         Qt::LeftButton, {});
    QApplication::sendEvent(button, &onButton);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_EQ(window.pos(), before);
}

TEST(ScrollFadeTest, EdgesFollowTheScrollPosition)
{
    struct Case {
        int value;
        int maximum;
        bool below;
        bool above;
    };
    // By these cases, an edge shows only when more than 6 pixels remain on that side. With 6/12
    // there are 6 above and 6 below, so neither shows. With 7/14 there are 7 each way, so both
    // show.
    const Case cases[] = {
        {0, 0, false, false}, // content shorter than the view
        {0, 500, true, false}, // at the top
        {250, 500, true, true}, // in the middle
        {500, 500, false, true}, {6, 12, false, false}, // exactly 6 either way shows nothing
        {7, 14, true, true},
    };
    for (const auto& c : cases) {
        const auto [below, above] = ScrollFade::edges(c.value, c.maximum);
        EXPECT_EQ(below, c.below) << c.value << "/" << c.maximum;
        EXPECT_EQ(above, c.above) << c.value << "/" << c.maximum;
    }

    QScrollArea area;
    auto* content = new QWidget;
    // 1000 pixels of content in a 200-pixel view leave room to scroll, so at the start only the
    // lower edge fades.
    content->setFixedSize(200, 1000);
    area.setWidget(content);
    area.resize(220, 200);
    // The third argument decides the pill: 44 gives none, and the ScrollFade built below with 60
    // shows one.
    ScrollFade* fade = scrollFade(area, Palette::paper, 44);
    area.show();
    EXPECT_TRUE(fade->below());
    EXPECT_FALSE(fade->above());
    EXPECT_FALSE(fade->showsPill());
    // The edges update as soon as the value changes, with no event processing in between.
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
    EXPECT_FALSE(fade->below());
    EXPECT_TRUE(fade->above());
    EXPECT_TRUE(ScrollFade(area, Palette::paper, 60).showsPill());
}

TEST(Symbols, MappingHasThemeNamesAndBundledFallbacks)
{
    // Each listed name must have both a bundled copy and a non-null icon.
    for (const char* name : {"chevron.down", "chevron.up.chevron.down", "arrow.up.right", "folder", "checkmark"}) {
        EXPECT_TRUE(SymbolIcons::hasBundled(QString::fromLatin1(name))) << name;
        EXPECT_FALSE(SymbolIcons::icon(QString::fromLatin1(name)).isNull()) << name;
    }
    // Only some names map to a theme icon: "folder" does, while "chevron.down" has an empty theme
    // name and only its bundled copy.
    EXPECT_EQ(SymbolIcons::themeName(QStringLiteral("folder")), QStringLiteral("folder-symbolic"));
    EXPECT_TRUE(SymbolIcons::themeName(QStringLiteral("chevron.down")).isEmpty());
    EXPECT_TRUE(SymbolIcons::icon(QStringLiteral("no.such.symbol")).isNull());
}

// Words in a switched-off row look switched off, whether the row was built
// in this appearance or the appearance changed since, each way; while on,
// each label keeps its own colour.
TEST(TokenLabels, ADisabledLabelStaysDimThroughAppearanceSwitches)
{
    using typlark::ui::Appearance;
    namespace ui = typlark::ui;
    // Saved so that later tests start from the original application palette. It is restored at the
    // end.
    const QPalette before = QApplication::palette();
    for (const Appearance first : {Appearance::Light, Appearance::Dark}) {
        // The starting appearance is set before the row is built, so the labels are created under
        // it.
        QApplication::setPalette(ui::kitPalette(first));
        QWidget row;
        auto* layout = new QVBoxLayout(&row);
        auto* value = new ui::TokenLabel(QStringLiteral("3"), ui::Typo::mono(), ui::Palette::ink);
        auto* link = new ui::TokenLabel(QStringLiteral("times"), ui::Typo::mono(), ui::Palette::accent);
        layout->addWidget(value);
        layout->addWidget(link);
        // The row is disabled before it is first shown, so the labels never appear enabled.
        row.setEnabled(false);
        row.show();
        // First switches to the other appearance, then back to the first, so each label sees a
        // change away and a return.
        for (const Appearance next : {first == Appearance::Light ? Appearance::Dark : Appearance::Light, first}) {
            SCOPED_TRACE(next == Appearance::Dark ? "to dark" : "to light");
            QApplication::setPalette(ui::kitPalette(next));
            // processEvents delivers the palette change to the labels before their palettes are
            // read.
            QApplication::processEvents();
            // Both labels must use the kit's disabled text colour for the new appearance, whatever
            // token each was given.
            const QColor dim = ui::kitPalette(next).color(QPalette::Disabled, QPalette::WindowText);
            EXPECT_EQ(value->palette().color(QPalette::Disabled, QPalette::WindowText), dim);
            EXPECT_EQ(link->palette().color(QPalette::Disabled, QPalette::WindowText), dim);
            // The active colour still resolves each label's own token for the new appearance.
            EXPECT_EQ(value->palette().color(QPalette::Active, QPalette::WindowText),
                      ui::resolve(ui::Palette::ink, next));
            EXPECT_EQ(link->palette().color(QPalette::Active, QPalette::WindowText),
                      ui::resolve(ui::Palette::accent, next));
        }
    }
    QApplication::setPalette(before);
}
