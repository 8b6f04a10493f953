// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/DynamicColor.h"

// The appearance-dependent colour tokens of every window.
namespace typlark::ui::Palette {

// Each token gives two colours; the other tokens here reuse pairs from this list.
inline constexpr DynamicColor accent = dynamicColor(0x1A6FE8, 0x4A8FF2);
// Its second colour is accent's first.
inline constexpr DynamicColor deep = dynamicColor(0x0F4FB5, 0x1A6FE8);
inline constexpr DynamicColor amber = dynamicColor(0xFF9F43, 0xFFB15E);
inline constexpr DynamicColor paper = dynamicColor(0xF7F6F2, 0x0C1220);
inline constexpr DynamicColor surface = dynamicColor(0xFFFFFF, 0x151D2D);
inline constexpr DynamicColor sidebar = dynamicColor(0xF9F9F6, 0x101625);
inline constexpr DynamicColor field = dynamicColor(0xF5F6F7, 0x242C3B);
inline constexpr DynamicColor ink = dynamicColor(0x0F1B2D, 0xE7ECF4);
inline constexpr DynamicColor muted = dynamicColor(0x66708A, 0x8B95A8);
// Rule, hairline, control and edge all use ink's two colours and differ only in their two extra
// values.
inline constexpr DynamicColor rule = dynamicColor(0x0F1B2D, 0xE7ECF4, 0.12, 0.14);
inline constexpr DynamicColor hairline = dynamicColor(0x0F1B2D, 0xE7ECF4, 0.09, 0.09);
inline constexpr DynamicColor control = dynamicColor(0x0F1B2D, 0xE7ECF4, 0.50, 0.42);
inline constexpr DynamicColor edge = dynamicColor(0x0F1B2D, 0xE7ECF4, 0.22, 0.24);
// Selection, tint and tintStrong use accent's two colours with extra values of their own.
inline constexpr DynamicColor selection = dynamicColor(0x1A6FE8, 0x4A8FF2, 0.14, 0.20);
inline constexpr DynamicColor tint = dynamicColor(0x1A6FE8, 0x4A8FF2, 0.12, 0.16);
inline constexpr DynamicColor tintStrong = dynamicColor(0x1A6FE8, 0x4A8FF2, 0.22, 0.26);
// AmberSoft and amberLine use amber's two colours.
inline constexpr DynamicColor amberSoft = dynamicColor(0xFF9F43, 0xFFB15E, 0.16, 0.18);
inline constexpr DynamicColor amberLine = dynamicColor(0xFF9F43, 0xFFB15E, 0.40, 0.40);
inline constexpr DynamicColor success = dynamicColor(0x1E8E4C, 0x3FD07C);
// Uses success's two colours.
inline constexpr DynamicColor successSoft = dynamicColor(0x1E8E4C, 0x3FD07C, 0.12, 0.16);
inline constexpr DynamicColor danger = dynamicColor(0xD3372C, 0xF0655A);
// Uses danger's two colours.
inline constexpr DynamicColor dangerSoft = dynamicColor(0xD3372C, 0xF0655A, 0.12, 0.16);
// The warning colours are the amber tokens themselves, not copies.
inline constexpr const DynamicColor& warn = amber;
inline constexpr const DynamicColor& warnSoft = amberSoft;
// Its second colour is amber's second.
inline constexpr DynamicColor warnInk = dynamicColor(0xA6500C, 0xFFB15E);
// Its second colour is success's second.
inline constexpr DynamicColor successInk = dynamicColor(0x166B37, 0x3FD07C);
// Takes deep's first colour and accent's second.
inline constexpr DynamicColor link = dynamicColor(0x0F4FB5, 0x4A8FF2);

} // namespace typlark::ui::Palette
