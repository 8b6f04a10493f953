// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <memory>

#include "platform/NetworkMonitor.h"

namespace typlark::platform {

// Listens to the kernel's link and address messages on a netlink socket
// read from the Qt event loop; a burst of them (an interface coming up
// brings several) is reported once, after it has been quiet for `settle`.
class NetlinkNetworkMonitor final : public NetworkMonitor {
public:
    explicit NetlinkNetworkMonitor(std::chrono::milliseconds settle = std::chrono::milliseconds(1000));
    ~NetlinkNetworkMonitor() override;
    NetlinkNetworkMonitor(const NetlinkNetworkMonitor&) = delete;
    NetlinkNetworkMonitor& operator=(const NetlinkNetworkMonitor&) = delete;

    bool listening() const { return m_fd >= 0; }

private:
    void readMessages();

    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_settle;
};

} // namespace typlark::platform
