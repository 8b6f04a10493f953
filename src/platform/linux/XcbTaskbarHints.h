// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/TaskbarHints.h"

namespace typlark::platform {

// The EWMH _NET_WM_STATE_SKIP_TASKBAR and _SKIP_PAGER states over the Qt
// application's own X connection; nothing off X11.
class XcbTaskbarHints final : public TaskbarHints {
public:
    void setSkipTaskbar(std::uint64_t window, bool mapped, bool skip) override;
};

} // namespace typlark::platform
