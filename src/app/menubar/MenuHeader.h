// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <optional>

#include "ui/Tone.h"

namespace typlark::app {

// The top of the status menu: the application's name and icon, a state dot
// with a short line on what expansion is doing, and the Search Snippets
// shortcut at the trailing edge ("Not set" without one).
class MenuHeader : public QWidget {
public:
    MenuHeader(const QString& stateLine, ui::Tone tone, const QString& hotkey, std::optional<int> width,
               QWidget* parent = nullptr);
    // The header's natural width, rounded up to a whole pixel.
    int idealWidth() const;
};

} // namespace typlark::app
