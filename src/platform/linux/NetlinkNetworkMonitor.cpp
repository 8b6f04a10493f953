// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/NetlinkNetworkMonitor.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace typlark::platform {

std::unique_ptr<NetworkMonitor> makeNetlinkNetworkMonitor()
{
    return std::make_unique<NetlinkNetworkMonitor>();
}

// The timer is wired before the socket is opened; if socket or bind fails, m_fd stays -1,
// listening() is false, no notifier exists and changed is never called.
NetlinkNetworkMonitor::NetlinkNetworkMonitor(std::chrono::milliseconds settle)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(settle);
    QObject::connect(&m_settle, &QTimer::timeout, [this] {
        if (changed) {
            changed();
        }
    });
    m_fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (m_fd < 0) {
        return;
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    // Link, IPv4/IPv6 address and IPv4/IPv6 route groups; any message from them counts as a
    // change, and its content is never parsed.
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { readMessages(); });
}

NetlinkNetworkMonitor::~NetlinkNetworkMonitor()
{
    // The notifier goes before the descriptor is closed, so it never watches a closed fd.
    m_notifier.reset();
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void NetlinkNetworkMonitor::readMessages()
{
    // Only that something changed matters: drain the socket, then wait for
    // the burst to end. An overrun (ENOBUFS) is a change too.
    std::array<char, 16384> buffer{};
    bool any = false;
    // Reads until recv returns 0 or fails with anything but EINTR or ENOBUFS; on this non-blocking
    // socket a drained queue ends the loop with EAGAIN.
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer.data(), buffer.size(), 0);
        if (n > 0) {
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == ENOBUFS) {
            any = true;
            continue;
        }
        break;
    }
    if (any) {
        // start() restarts a running single-shot timer, so each read pushes the report back: with
        // the default 1000 ms, messages at 0 ms and 600 ms give one report at 1600 ms.
        m_settle.start();
    }
}

} // namespace typlark::platform
