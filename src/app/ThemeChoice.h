// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/AppearanceSettings.h"
#include "ui/Appearance.h"

namespace typlark::app {

// The settings' theme as the interface kit's choice.
inline ui::ThemeChoice themeChoice(core::AppearanceSettings::Theme theme)
{
    switch (theme) {
    case core::AppearanceSettings::Theme::light:
        return ui::ThemeChoice::Light;
    case core::AppearanceSettings::Theme::dark:
        return ui::ThemeChoice::Dark;
    case core::AppearanceSettings::Theme::system:
        break;
    }
    return ui::ThemeChoice::System;
}

} // namespace typlark::app
