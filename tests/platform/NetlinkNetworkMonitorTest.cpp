// SPDX-License-Identifier: GPL-3.0-or-later
// The network monitor against the kernel: in a network namespace of its
// own (so the machine's network is left alone), bringing the loopback
// interface up is one reported change. Needs the right to make a namespace
// (root, or a user namespace); skipped without it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "EventLoopWait.h"
#include "platform/linux/NetlinkNetworkMonitor.h"

namespace {

constexpr int noNamespace = 77;

bool bringLoopbackUp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool done = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    done = done && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return done;
}

// In the child: 0 when the burst was reported exactly once and a quiet
// network reported nothing.
int watchInNewNamespace()
{
    if (::unshare(CLONE_NEWNET) != 0) {
        return noNamespace;
    }
    int argc = 1;
    char name[] = "platform_qt_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    typlark::platform::NetlinkNetworkMonitor monitor(std::chrono::milliseconds(100));
    if (!monitor.listening()) {
        return 2;
    }
    int changes = 0;
    monitor.changed = [&] { ++changes; };
    const auto run = [&](int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    };
    run(300);
    if (changes != 0) {
        return 3;
    }
    if (!bringLoopbackUp()) {
        return 4;
    }
    typlark::test::waitUntil(
        typlark::test::runningEvents, [&] { return changes != 0; }, std::chrono::seconds(10));
    run(500);
    return changes == 1 ? 0 : 10 + changes;
}

TEST(NetlinkNetworkMonitor, ALinkComingUpIsOneChange)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::_exit(watchInNewNamespace());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == noNamespace) {
        GTEST_SKIP() << "no right to make a network namespace here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no netlink socket, 3: a change while quiet, 4: lo not brought up, "
                                         "10 + n: n changes reported";
}

} // namespace
