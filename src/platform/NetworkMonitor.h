// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>

namespace typlark::platform {

// Tells when the computer's network changes (a link or an address comes or
// goes), so work waiting for a server out of reach tries again at once
// instead of at the end of its backoff.
class NetworkMonitor {
public:
    virtual ~NetworkMonitor() = default;

    // Called on the GUI thread, once for a burst of changes.
    std::function<void()> changed;
};

// The kernel's routing messages (netlink). Never fails: without a netlink
// socket it reports nothing.
std::unique_ptr<NetworkMonitor> makeNetlinkNetworkMonitor();

} // namespace typlark::platform
