// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace typlark::app {

// What the editor's views open of the rest of the application: windows of
// other areas and the import and export sheets. Empty functions do nothing
// (tests, or an area not built in).
struct EditorLinks {
    std::function<void()> showImport;
    std::function<void()> showExport;
    std::function<void()> showLog;
    std::function<void()> showStatistics;
    std::function<void()> showSuggestions;
    // The suggestion engine's pending count; none while it is not running.
    std::function<int()> pendingSuggestions;
};

} // namespace typlark::app
