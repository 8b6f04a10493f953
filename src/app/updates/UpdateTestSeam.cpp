// SPDX-License-Identifier: GPL-3.0-or-later
#include "UpdateTestSeam.h"

#include <cstdlib>

#ifndef TYPLARK_TEST_SEAMS
// When the macro is not defined it counts as off, so the environment is never read.
#define TYPLARK_TEST_SEAMS 0
#endif

namespace typlark::app::updates {

std::optional<UpdateTestSeam> UpdateTestSeam::fromEnvironment()
{
#if TYPLARK_TEST_SEAMS
    const char* feed = std::getenv("TYPLARK_UPDATE_TEST_FEED");
    if (feed == nullptr || *feed == '\0') {
        return std::nullopt;
    }
    const char* key = std::getenv("TYPLARK_UPDATE_TEST_PUBLIC_KEY");
    // A missing key variable gives an empty key while the feed is still used.
    return UpdateTestSeam{feed, key != nullptr ? key : ""};
#else
    return std::nullopt;
#endif
}

} // namespace typlark::app::updates
