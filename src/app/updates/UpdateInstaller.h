// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <sys/types.h>

namespace typlark::app::updates {

// Puts an unpacked update in place of the installed application folder and
// starts the new copy once this process has ended.
namespace UpdateInstaller {

// The unpacked folder may hold the application folder itself ("Typlark/")
// or its contents; returns the folder that holds the executable "typlark",
// or the empty string when there is none.
std::string applicationIn(const std::string& unpacked);

struct SwapResult {
    bool ok = false;
    bool rolledBack = false; // the installed copy was put back after a failure
    std::string error;
    std::string previous; // where the replaced copy now lies, to be trashed
};

// Moves the installed folder aside and the new one into its place with
// no-replace renames; on any failure the installed copy is put back.
SwapResult swap(const std::string& installed, const std::string& replacement);

// Starts a detached helper that waits for `pid` to end (15 s at most) and
// then starts `executable`. False when the helper could not be started.
bool relaunchAfter(pid_t pid, const std::string& executable);

} // namespace UpdateInstaller

} // namespace typlark::app::updates
