// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "core/Result.h"

namespace typlark::app::updates {

// Puts an unpacked update in place of the installed application folder. The
// new copy is started the way a move into Applications starts it
// (MoveToApplications::startAfterExit).
namespace UpdateInstaller {

// The unpacked folder may hold the application folder itself ("Typlark/")
// or its contents; returns the folder that holds the executable "typlark",
// or the empty string when there is none.
std::string applicationIn(const std::string& unpacked);

struct SwapError {
    std::string sentence;
    bool rolledBack = false; // the installed copy was put back after a failure
};

// Moves the installed folder aside and the new one into its place with
// no-replace renames; on any failure the installed copy is put back. Gives
// where the replaced copy now lies, to be trashed.
core::Result<std::string, SwapError> swap(const std::string& installed, const std::string& replacement);

} // namespace UpdateInstaller

} // namespace typlark::app::updates
