// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

#include "ui/Appearance.h"
#include "ui/KitStyle.h"

using namespace typlark::ui;

namespace {

// Fills a slider option from the bar's current range, position, steps and rect, so the style's
// geometry queries see the same state the bar would paint with.
QStyleOptionSlider optionOf(const QScrollBar& bar)
{
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.pageStep = bar.pageStep();
    option.singleStep = bar.singleStep();
    // Pins the direction so that value 0 maps to the top of the track.
    option.upsideDown = false;
    option.rect = bar.rect();
    return option;
}

} // namespace

namespace {

// The application installs the style at start-up; these tests do the same.
void useKitStyle()
{
    // The style is application-wide and tests may run in any order, so each test installs it only
    // if no earlier test already has.
    if (!dynamic_cast<KitStyle*>(QApplication::style())) {
        installKitStyle();
    }
}

} // namespace

TEST(KitStyle, BecomesTheApplicationsStyle)
{
    useKitStyle();
    EXPECT_NE(dynamic_cast<KitStyle*>(QApplication::style()), nullptr);
}

// A thin bar with no arrow buttons: the slider runs the whole length.
TEST(KitStyle, ScrollBarsAreThinAndHaveNoArrowButtons)
{
    useKitStyle();
    QScrollBar bar(Qt::Vertical);
    bar.setRange(0, 300);
    bar.setPageStep(100);
    // Range 0..300 plus a page of 100 makes 400 units shown on a 400 px bar. One page is a quarter
    // of that, which is why each slider position expects a 100 px slider.
    bar.resize(bar.sizeHint().width(), 400);
    EXPECT_EQ(bar.sizeHint().width(), KitStyle::scrollBarExtent);
    const QStyle* style = bar.style();
    for (const int value : {0, 150, 300}) {
        bar.setValue(value);
        const QStyleOptionSlider option = optionOf(bar);
        // Empty add-line and sub-line rects mean there are no arrow buttons, so the slider's track
        // spans the full 400 px.
        EXPECT_TRUE(style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, &bar).isEmpty());
        EXPECT_TRUE(style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSubLine, &bar).isEmpty());
        const QRect slider = style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
        EXPECT_EQ(slider.height(), 100) << value; // a quarter of the length for a quarter of the content
        if (value == 0) {
            EXPECT_EQ(slider.top(), 0);
        }
        // At the maximum the slider covers 300..399, the last pixel of the 400 px bar.
        if (value == 300) {
            EXPECT_EQ(slider.bottom(), 399);
        }
        // A click below the slider pages, nothing steps a line.
        const QPoint below(5, slider.bottom() + 5);
        // At value 300 the probe point would be at y=404, off the bar, so only values 0 and 150
        // are hit-tested. For 0, the slider covers 0..99 and y=104 falls in the add-page area.
        if (slider.bottom() + 5 < 400) {
            EXPECT_EQ(style->hitTestComplexControl(QStyle::CC_ScrollBar, &option, below, &bar),
                      QStyle::SC_ScrollBarAddPage);
        }
    }
}

TEST(KitStyle, ScreenshotsOfTheStockWidgets)
{
    useKitStyle();
    // TYPLARK_TEST_OUTPUT is a string-literal macro joined with "/ui" at compile time; mkpath
    // creates the folder if it is missing.
    const QString dir = QStringLiteral(TYPLARK_TEST_OUTPUT "/ui");
    QDir().mkpath(dir);
    for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        QScrollArea area;
        // The page and its child widgets belong to the scroll area once setWidget runs, so all of
        // them are destroyed with the area at the end of each pass.
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        auto* off = new QCheckBox(QStringLiteral("Off"), page);
        auto* on = new QCheckBox(QStringLiteral("On"), page);
        on->setChecked(true);
        auto* partly = new QCheckBox(QStringLiteral("Partly"), page);
        partly->setTristate(true);
        partly->setCheckState(Qt::PartiallyChecked);
        auto* radioOff = new QRadioButton(QStringLiteral("Radio off"), page);
        auto* radioOn = new QRadioButton(QStringLiteral("Radio on"), page);
        radioOn->setChecked(true);
        auto* combo = new QComboBox(page);
        combo->addItems({QStringLiteral("Type the text"), QStringLiteral("Paste it")});
        for (QWidget* w : std::initializer_list<QWidget*>{off, on, partly, radioOff, radioOn, combo}) {
            column->addWidget(w);
        }
        // Twenty extra labels make the page taller than the 240 px area, so the vertical scroll
        // bar appears in the screenshot and its width can be checked.
        for (int i = 0; i < 20; ++i) {
            column->addWidget(new QLabel(QStringLiteral("Line %1").arg(i), page));
        }
        area.setWidget(page);
        area.resize(260, 240);
        applyAppearance(area, appearance);
        area.show();
        // Processing events lets the show and layout take effect before the grab.
        QApplication::processEvents();
        const QString name = appearance == Appearance::Light ? QStringLiteral("stock-widgets-light.png")
                                                             : QStringLiteral("stock-widgets-dark.png");
        EXPECT_TRUE(area.grab().save(dir + QLatin1Char('/') + name));
        // Checks the extent in a live scroll area too, not just in a bare bar's size hint.
        EXPECT_EQ(area.verticalScrollBar()->width(), KitStyle::scrollBarExtent);
    }
}
