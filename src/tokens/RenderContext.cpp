// SPDX-License-Identifier: GPL-3.0-or-later
#include "RenderContext.h"

namespace typlark::tokens {

RenderContext RenderContext::empty()
{
    RenderContext context;
    // Only now, calendar and time zone are set away from the member defaults. The clipboard and
    // snippet functions still return no value, and the capture and answer maps stay empty.
    context.now = core::currentDate();
    context.calendar = Calendar::current();
    context.timeZone = currentTimeZone();
    return context;
}

} // namespace typlark::tokens
