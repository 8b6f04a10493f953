// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Tone.h"

#include "ui/Palette.h"

namespace typlark::ui {

// The strong colour, used for StatusPill's dot and, faded, its border.
const DynamicColor& toneColor(Tone tone)
{
    switch (tone) {
    case Tone::neutral:
        return Palette::muted;
    case Tone::info:
        return Palette::accent;
    case Tone::success:
        return Palette::success;
    case Tone::danger:
        return Palette::danger;
    case Tone::warn:
        return Palette::warn;
    }
    // Reached only by a value outside the five tones, e.g. one made by a cast; it falls back to
    // neutral's colour.
    return Palette::muted;
}

// The text colour. Danger uses the same colour as its strong one; the other tones use a separate
// ink.
const DynamicColor& toneText(Tone tone)
{
    switch (tone) {
    case Tone::neutral:
        return Palette::muted;
    case Tone::info:
        return Palette::link;
    case Tone::success:
        return Palette::successInk;
    case Tone::danger:
        return Palette::danger;
    case Tone::warn:
        return Palette::warnInk;
    }
    return Palette::muted;
}

// The soft wash behind a pill. Neutral's wash is the field colour.
const DynamicColor& toneSoft(Tone tone)
{
    switch (tone) {
    case Tone::neutral:
        return Palette::field;
    case Tone::info:
        return Palette::tint;
    case Tone::success:
        return Palette::successSoft;
    case Tone::danger:
        return Palette::dangerSoft;
    case Tone::warn:
        return Palette::warnSoft;
    }
    return Palette::field;
}

} // namespace typlark::ui
