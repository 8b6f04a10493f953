// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSize>

// Shared sizes, in logical pixels.
namespace typlark::ui::Metrics {

inline constexpr qreal radius = 8;
inline constexpr qreal radiusSmall = 6;
inline constexpr qreal radiusChip = 4;
inline constexpr int controlHeight = 28;
inline constexpr int cardPadding = 16;
inline constexpr int gutter = 14;

namespace Editor {
inline constexpr int titleBarHeight = 52;
inline constexpr int sidebarWidth = 236;
inline constexpr int sidebarMinimumWidth = 200;
inline constexpr int listWidth = 300;
inline constexpr int listMinimumWidth = 260;
inline constexpr int paneMinimumWidth = 460;
inline constexpr int columnHeaderHeight = 34;
inline constexpr int sidebarRowHeight = 30;
inline constexpr int snippetRowHeight = 50;
inline constexpr int snippetRowWithTagsHeight = 69;
inline constexpr int fieldHeight = 28;
inline constexpr QSize defaultSize{1240, 680};
// 922, not the 920 the three column minimums add up to.
inline constexpr QSize minimumSize{922, 560};
} // namespace Editor

} // namespace typlark::ui::Metrics
