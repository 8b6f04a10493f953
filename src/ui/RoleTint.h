// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPalette>

#include "ui/DynamicColor.h"

class QWidget;

namespace typlark::ui {

// Gives a palette role of `widget` (a label's text, a chip's fill) the
// colour of `token`, and gives it again on every palette change: a new
// appearance reaches each widget as a palette change, so a colour set this
// way never stays behind in the old one. The appearance is the parent's
// (the widget's own colours do not decide it); a widget without a parent
// follows the application's palette. Calling it again for the same role
// replaces the token.
void tintRole(QWidget& widget, QPalette::ColorRole role, const DynamicColor& token);

// Lets the widget draw no ground of its own (its Base colour is clear), so
// a frame or a panel painted behind it shows through; unlike a style sheet
// this leaves its text colours following the appearance.
void clearGround(QWidget& widget);

} // namespace typlark::ui
