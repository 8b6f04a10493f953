// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "core/Date.h"
#include "tokens/RenderContext.h"

namespace typlark::tokens::test {

// UTF-8 of the renderer's marker characters, for building inputs.
inline const std::string cursor = "\xEF\xBF\xBC";
inline const std::string keyOpen = "\xEF\xBF\xB9";
inline const std::string keyClose = "\xEF\xBF\xBB";

inline core::Date at(const char* iso)
{
    return *core::parseIso8601(iso);
}

// Thursday, leap day 2024, 13:45:30 UTC, Gregorian calendar.
inline RenderContext fixedContext(const char* now = "2024-02-29T13:45:30Z")
{
    RenderContext context;
    context.now = at(now);
    context.calendar = Calendar::gregorian();
    context.timeZone = "UTC";
    return context;
}

} // namespace typlark::tokens::test
