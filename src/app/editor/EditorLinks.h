// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include "core/Signal.h"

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
    // Calls back whenever that count may have changed, for as long as the
    // subscription is kept.
    std::function<core::Subscription(std::function<void()>)> watchSuggestions;
};

} // namespace typlark::app
