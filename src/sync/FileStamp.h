// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "core/Date.h"

namespace typlark::sync {

// "2025-03-14T09-26-53": the moment in UTC to the second, no zone, every
// ":" as "-" so it can stand in a file name. 19 characters.
std::string fileStamp(core::Date at);

} // namespace typlark::sync
