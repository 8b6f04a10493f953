// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Deck.h"

#include "ui/Typo.h"

namespace typlark::ui::Deck {

QFont display(qreal size)
{
    QFont f = Typo::font(size, QFont::Bold);
    // Absolute spacing is in pixels: a 28-point title gets 28 × -0.025 = -0.7 between letters.
    f.setLetterSpacing(QFont::AbsoluteSpacing, displayTracking(size));
    return f;
}

QFont kicker()
{
    QFont f = Typo::font(10.5, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, kickerTracking);
    return f;
}

QFont numeral()
{
    // Monospaced so digits line up in columns.
    return Typo::font(11, QFont::Medium, Typo::Design::Monospaced);
}

} // namespace typlark::ui::Deck
