// SPDX-License-Identifier: GPL-3.0-or-later
// The sort chip and its popover, offscreen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QPainter>
#include <QTest>

#include "app/editor/SortControl.h"
#include "app/editor/SortPopover.h"
#include "ui/Appearance.h"

namespace typlark::test {
namespace {

using app::SortControl;
using core::SortKey;
using core::SortSpec;

// A chip over a plain value, counting the writes.
struct Chip {
    // The getter and setter both go through this struct. `value` and `writes` are declared before
    // `control`, so they are initialised before the control that captures `this` is built.
    explicit Chip(SortSpec start = {}, bool compact = false)
        : value(start)
        , control([this] { return value; },
                  [this](const SortSpec& spec) {
                      value = spec;
                      ++writes;
                  },
                  compact)
    {
        control.show();
    }
    SortSpec value;
    int writes = 0;
    SortControl control;
};

void click(QAbstractButton* button)
{
    // A left click at the centre of the button's own rectangle.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

QAbstractButton* keyRow(SortControl& chip, SortKey key)
{
    // Indexes the rows by the key's underlying value, so keyRows must list them in SortKey order.
    return chip.popover()->keyRows().at(static_cast<std::size_t>(key));
}

TEST(SortControl, ChoosingAnotherKeyAppliesItsNaturalDirectionAndTheCurrentOneChangesNothing)
{
    // Each key's natural direction: name and abbreviation ascend, while the date and count keys
    // descend.
    const std::vector<std::pair<SortKey, bool>> cases = {
        {SortKey::name, true},      {SortKey::abbreviation, true}, {SortKey::created, false},
        {SortKey::modified, false}, {SortKey::used, false},        {SortKey::lastUsed, false},
    };
    for (const auto& [key, ascending] : cases) {
        // From a key other than the one chosen, in the "wrong" direction.
        const SortKey other = key == SortKey::name ? SortKey::used : SortKey::name;
        Chip chip({other, !core::defaultAscending(other)});
        click(chip.control.sortButton());
        ASSERT_TRUE(chip.control.isOpen());
        click(keyRow(chip.control, key));
        EXPECT_EQ(chip.value, (SortSpec{key, ascending})) << core::toRaw(key);
        // The popover stays open for another pick.
        EXPECT_TRUE(chip.control.isOpen());
        // Clicking the current key again must write nothing.
        const int writes = chip.writes;
        click(keyRow(chip.control, key));
        EXPECT_EQ(chip.writes, writes);
        EXPECT_EQ(chip.value, (SortSpec{key, ascending}));
    }
}

TEST(SortControl, FlippingFromTheChipAndFromThePopoverAgreeAndLeaveThePopoverAsItWas)
{
    Chip chip({SortKey::modified, false});
    // The chip's flip button turns descending into ascending without opening the popover.
    click(chip.control.flipButton());
    EXPECT_EQ(chip.value, (SortSpec{SortKey::modified, true}));
    EXPECT_FALSE(chip.control.isOpen());

    click(chip.control.sortButton());
    ASSERT_TRUE(chip.control.isOpen());
    // The direction row flips back to descending while the popover stays open.
    click(chip.control.popover()->directionRow());
    EXPECT_EQ(chip.value, (SortSpec{SortKey::modified, false}));
    EXPECT_TRUE(chip.control.isOpen());

    // A second click on the sort button closes the popover.
    click(chip.control.sortButton());
    EXPECT_FALSE(chip.control.isOpen());
}

TEST(SortControl, HelpTexts)
{
    // The compact chip puts the key name in its tooltip, because its label leaves the key out.
    Chip compact({SortKey::abbreviation, true}, true);
    EXPECT_EQ(compact.control.sortButton()->toolTip(),
              QStringLiteral("Sorted by Abbreviation. Sort by something else"));
    Chip full({SortKey::abbreviation, true});
    EXPECT_EQ(full.control.sortButton()->toolTip(), QStringLiteral("Sort by something else"));
    EXPECT_EQ(full.control.flipButton()->toolTip(), QStringLiteral("Z to A"));
    EXPECT_EQ(full.control.sortButton()->accessibleName(), QStringLiteral("Sort by Abbreviation, A to Z"));
    EXPECT_EQ(full.control.flipButton()->accessibleName(), QStringLiteral("Flip to Z to A"));
    // The compact chip is narrower: no key word.
    EXPECT_LT(compact.control.sizeHint().width(), full.control.sizeHint().width());

    // The flip button's tooltip names the direction it would switch to: from Just Used First it
    // reads "Longest Ago First", and after the flip it reads the opposite.
    Chip lastUsed({SortKey::lastUsed, false});
    EXPECT_EQ(lastUsed.control.flipButton()->toolTip(), QStringLiteral("Longest Ago First"));
    EXPECT_EQ(lastUsed.control.sortButton()->accessibleName(), QStringLiteral("Sort by Last Used, Just Used First"));
    click(lastUsed.control.flipButton());
    EXPECT_EQ(lastUsed.control.flipButton()->toolTip(), QStringLiteral("Just Used First"));
}

TEST(SortControl, StaysHighlightedWhileOpenAfterThePointerLeft)
{
    Chip chip;
    EXPECT_FALSE(chip.control.isHighlighted());
    click(chip.control.sortButton());
    // The Leave event is sent directly. The chip stays highlighted while it is open and only
    // clears once setOpen(false) closes it.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&chip.control, &leave);
    EXPECT_TRUE(chip.control.isHighlighted());
    chip.control.setOpen(false);
    EXPECT_FALSE(chip.control.isHighlighted());
}

TEST(SortControl, HoverOnAKeyRowClearsOnlyItsOwnMark)
{
    Chip chip;
    click(chip.control.sortButton());
    auto* popover = chip.control.popover();
    // Marks used, then created, then unhovers used. The mark stays on created because unhovering
    // clears only the key it names.
    popover->hoverKey(SortKey::used, true);
    popover->hoverKey(SortKey::created, true);
    popover->hoverKey(SortKey::used, false);
    EXPECT_EQ(popover->hovered(), SortKey::created);
    popover->hoverKey(SortKey::created, false);
    EXPECT_FALSE(popover->hovered());
}

TEST(SortControl, Screenshots)
{
    for (const auto appearance : {ui::Appearance::Light, ui::Appearance::Dark}) {
        const QString suffix = appearance == ui::Appearance::Light ? QStringLiteral("light") : QStringLiteral("dark");
        QWidget strip;
        auto* row = new QHBoxLayout(&strip);
        row->setContentsMargins(12, 12, 12, 12);
        SortSpec full{SortKey::lastUsed, false};
        SortSpec compact{SortKey::name, true};
        // Both controls are reparented to the strip by the layout. Their closures read and write
        // `full` and `compact` by reference.
        auto* first = new SortControl([&] { return full; }, [&](const SortSpec& s) { full = s; });
        auto* second = new SortControl([&] { return compact; }, [&](const SortSpec& s) { compact = s; }, true);
        row->addWidget(first);
        row->addWidget(second);
        row->addStretch();
        ui::applyAppearance(strip, appearance);
        strip.resize(260, 46);
        strip.show();
        first->setOpen(true);
        ASSERT_TRUE(first->popover());
        // The popover is asserted to exist only after setOpen(true). A hovered row is set so the
        // picture shows the hover look.
        first->popover()->hoverKey(SortKey::modified, true);
        // The strip's appearance was applied before the popover was opened, so the popover is
        // styled on its own.
        ui::applyAppearance(*first->popover(), appearance);

        QDir().mkpath(TYPLARK_TEST_OUTPUT);
        const QPixmap chips = strip.grab();
        const QPixmap popover = first->popover()->grab();
        // The canvas stacks the chips over the popover, with the popover inset 12 px and a 12 px
        // gap. For example, with 260 px of chips and a 200 px popover, the width is max(260, 224)
        // = 260.
        QPixmap sheet(std::max(chips.width(), popover.width() + 24), chips.height() + popover.height() + 12);
        sheet.fill(Qt::transparent);
        {
            // Scoping the painter ends it before the pixmap is saved.
            QPainter p(&sheet);
            p.drawPixmap(0, 0, chips);
            p.drawPixmap(12, chips.height(), popover);
        }
        EXPECT_TRUE(sheet.save(QStringLiteral(TYPLARK_TEST_OUTPUT "/sort-control-%1.png").arg(suffix)));
        // The popover is closed before the strip and its controls go out of scope at the end of
        // the pass.
        first->setOpen(false);
    }
}

} // namespace
} // namespace typlark::test
