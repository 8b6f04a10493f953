// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

#include "app/Area.h"
#include "app/AreaContexts.h"

namespace typlark::app {

// The Expansion Log window, made on first use and kept.
std::unique_ptr<Area> makeLogArea(RecordWindowContext context);

} // namespace typlark::app
