// SPDX-License-Identifier: GPL-3.0-or-later
#include "sync/FileStamp.h"

#include <algorithm>

namespace typlark::sync {

// Drops a trailing "Z" and turns every ":" into "-", so "2025-03-14T09:26:53Z" becomes
// "2025-03-14T09-26-53".
std::string fileStamp(core::Date at)
{
    std::string text = core::iso8601(at);
    if (!text.empty() && text.back() == 'Z') {
        text.pop_back();
    }
    std::replace(text.begin(), text.end(), ':', '-');
    return text;
}

} // namespace typlark::sync
