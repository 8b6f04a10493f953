// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

namespace typlark::app::updates {

// A loopback feed and the key its archives are signed with, for the
// integration tests that update a real copy. Only a build configured with
// TYPLARK_TEST_SEAMS reads them from the environment
// (TYPLARK_UPDATE_TEST_FEED, TYPLARK_UPDATE_TEST_PUBLIC_KEY); a release
// build trusts only the feed and key compiled into it.
struct UpdateTestSeam {
    std::string feedURL;
    std::string publicKey;

    // The seam the environment names: none in a release build, or when the
    // feed variable is unset or empty.
    static std::optional<UpdateTestSeam> fromEnvironment();
};

} // namespace typlark::app::updates
