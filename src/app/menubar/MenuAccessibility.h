// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace typlark::app {

// Gives the tray menu and its rows the roles a screen reader knows (a popup
// menu of menu items, each pressable: they are drawn widgets, which the
// accessibility bus would otherwise show as unnamed fillers) and lists the
// open menu among the application's children. Installed once; before the
// application object is made, so that its own interface is ours too.
void installMenuAccessibility();

} // namespace typlark::app
