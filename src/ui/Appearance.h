// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QtGlobal>

class QColor;
class QPalette;
class QWidget;

namespace typlark::ui {

enum class Appearance { Light, Dark };

// The settings' theme: follow the desktop, or force one appearance.
enum class ThemeChoice { System, Light, Dark };

// The appearance to draw in. The settings' choice wins; else the desktop
// portal's colour scheme (1 prefers dark, 2 prefers light, 0 or absent says
// nothing); else the lightness of the desktop's own window colour.
Appearance resolveAppearance(ThemeChoice choice, std::optional<quint32> portalScheme, const QColor& systemWindow);

// The appearance a widget is drawn in, read from its palette: the kit's
// palettes carry the paper colour as their window colour.
Appearance appearanceOf(const QWidget& widget);
Appearance appearanceOf(const QPalette& palette);

// A Qt palette made of the tokens, so stock widgets match the kit.
QPalette kitPalette(Appearance appearance);

// Draws the widget and everything inside it in the given appearance.
void applyAppearance(QWidget& widget, Appearance appearance);

} // namespace typlark::ui
