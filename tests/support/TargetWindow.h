// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "DesktopHarness.h"

namespace typlark::test {

// A target application typing tests type into (targets/: a Qt line edit, a
// GTK entry, an xterm reading a line), started, mapped and focused. Its
// command line names TITLE and OUTPUT, replaced by the window's title and the
// file the target writes its text to; the target marks in OUTPUT.focus that
// its field has the focus (the terminal: that its reader waits).
class TargetWindow {
public:
    TargetWindow(const std::string& name, const std::vector<std::string>& command, const std::string& folder,
                 const std::string& titlePrefix = "typlark");

    // The text once it equals `expected`, or what it was at the time limit.
    std::string waitForText(const std::string& expected,
                            std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    std::string title;
    std::string output;
    ChildProcess process;
    std::optional<std::string> window;
    bool focused = false;
};

} // namespace typlark::test
