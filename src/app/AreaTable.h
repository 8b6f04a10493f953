// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <vector>

#include "app/Area.h"

namespace typlark::app {

class AppController;

// Every area built into the application, made for this controller, in quit
// order. The entry point hands it to the controller (Options::makeAreas):
// the controller itself never names an area.
std::vector<std::unique_ptr<Area>> makeAreas(AppController& app);

} // namespace typlark::app
