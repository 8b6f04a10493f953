// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ProcessList.h"

namespace typlark::platform {

// Keeps the host and display number only: host "unix" becomes empty and a screen number after the
// dot is cut, so "unix:0.0" gives ":0". Without a colon the value comes back unchanged.
std::string normalisedDisplay(const std::string& display)
{
    const std::size_t colon = display.rfind(':');
    if (colon == std::string::npos) {
        return display;
    }
    std::string host = display.substr(0, colon);
    if (host == "unix") {
        host.clear();
    }
    std::string number = display.substr(colon + 1);
    if (const std::size_t dot = number.find('.'); dot != std::string::npos) {
        number.resize(dot);
    }
    return host + ":" + number;
}

bool sameGraphicalSession(const SessionTag& ours, const SessionTag& theirs)
{
    bool known = false;
    // An empty side counts as agreement but proves nothing; two filled sides set known and must
    // match.
    const auto agree = [&known](const std::string& a, const std::string& b) {
        if (a.empty() || b.empty()) {
            return true;
        }
        known = true;
        return a == b;
    };
    // known is read last because the calls set it. Example: theirs {"", ":0", ""} against ours
    // with display ":0" gives true; theirs all empty gives false.
    return agree(ours.logindSession, theirs.logindSession) && agree(ours.display, theirs.display)
        && agree(ours.waylandDisplay, theirs.waylandDisplay) && known;
}

} // namespace typlark::platform
