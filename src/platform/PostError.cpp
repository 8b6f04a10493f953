// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/KeyInjector.h"

namespace typlark::platform {

// Turns the error's code into one sentence for the user.
std::string PostError::message() const
{
    switch (m_code) {
    case Code::noConnection:
        return "Typlark could not connect to the X display to type.";
    case Code::noKeycode:
        return "The keyboard layout has no key for this character.";
    case Code::noSpareKeycode:
        return "The keyboard has no free key to type this character with.";
    case Code::focusMoved:
        return "Typlark did not type because another window has keyboard focus now.";
    case Code::unconfirmed:
        return "Typlark stopped typing because the application did not show that it had read the keys before.";
    case Code::waylandSession:
        return "Typlark can type into other applications only in an X11 session, not under Wayland.";
    }
    // Reached when m_code matches none of the cases above, since each named case returns; a
    // general sentence is used then.
    return "Typlark could not type.";
}

} // namespace typlark::platform
