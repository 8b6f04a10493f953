// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "app/Area.h"

namespace typlark::app {

// The Statistics window, made on first use and kept.
std::unique_ptr<Area> makeStatisticsArea(AppController& app);

} // namespace typlark::app
