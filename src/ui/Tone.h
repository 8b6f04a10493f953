// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/DynamicColor.h"

namespace typlark::ui {

// The five semantic tones, each with a strong colour, a text colour and a wash.
enum class Tone { neutral, info, success, danger, warn };

const DynamicColor& toneColor(Tone tone);
const DynamicColor& toneText(Tone tone);
const DynamicColor& toneSoft(Tone tone);

} // namespace typlark::ui
