// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QSize>

#include "ui/DynamicColor.h"

// Brand constants of the deck look (welcome, settings, update and
// permission windows).
namespace typlark::ui::Deck {

inline constexpr DynamicColor orange = dynamicColor(0xFA4616, 0xFF5A2C);
inline constexpr DynamicColor orangeInk = dynamicColor(0xC93A12, 0xFF8A66);
inline constexpr DynamicColor orangeSoft = dynamicColor(0xFA4616, 0xFF5A2C, 0.10, 0.16);
inline constexpr DynamicColor inkBlock = fixedColor(0x0F1B2D);
inline constexpr DynamicColor onInk = fixedColor(0xF9FAFC);
inline constexpr DynamicColor orangeButton = fixedColor(0xC93A12);
inline constexpr DynamicColor orangePressed = fixedColor(0xA5300F);

// Display titles: bold desktop sans of the size, tracked tighter as they grow.
QFont display(qreal size);
constexpr qreal displayTracking(qreal size)
{
    return size * -0.025;
}

QFont kicker();
inline constexpr qreal kickerTracking = 1.3;
QFont numeral();

inline constexpr QSize windowSize{960, 680};
inline constexpr int railWidth = 214;
inline constexpr qreal cardRadius = 14;
inline constexpr int controlColumn = 280;
inline constexpr int fieldWidth = 260;
inline constexpr int compactFieldWidth = 100;
inline constexpr int actionWidth = 170;
inline constexpr int windowInset = 22;

} // namespace typlark::ui::Deck
