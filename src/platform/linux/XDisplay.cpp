// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/XDisplay.h"

#include "platform/linux/XErrors.h"

namespace typlark::platform {

XDisplay::~XDisplay()
{
    // closeDisplay returns at once on null, so an empty or released holder closes nothing.
    closeDisplay(m_display);
}

XDisplay& XDisplay::operator=(Display* display)
{
    // Assigning the pointer already held must not close it, or the holder would keep a closed
    // connection.
    if (display != m_display) {
        closeDisplay(m_display);
        m_display = display;
    }
    return *this;
}

} // namespace typlark::platform
