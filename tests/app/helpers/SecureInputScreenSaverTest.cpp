// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop source of the secure-input monitor against a screen saver on
// a session bus of the test's own: what a sample says of a locked screen,
// the lock's signal reaching the GUI thread, and samples on their own
// thread while the GUI thread uses Qt's D-Bus connection (two threads
// waiting on Qt's blocking calls at once corrupted the heap).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <functional>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include "DesktopHarness.h"
#include "EventLoopWait.h"
#include "SampleOffThread.h"
#include "TempDir.h"
#include "app/SecureInputMonitor.h"

using namespace typlark;
using namespace std::chrono_literals;
using typlark::test::runningEvents;
using typlark::test::sampleOffThread;
using typlark::test::waitUntil;

namespace {

class ScreenSaver {
public:
    explicit ScreenSaver(bool active)
        : m_process({"/usr/bin/python3", TYPLARK_SUPPORT_SCRIPTS "/fake_screen_saver.py", active ? "1" : "0",
                     (m_folder.path() / "ready").string()})
    {
    }
    bool ready()
    {
        return waitUntil([&] { return std::filesystem::exists(m_folder.path() / "ready"); }, 20s);
    }
    int pid() const { return m_process.pid(); }
    void set(bool active) { m_process.send(active ? "1" : "0"); }

private:
    test::TempDir m_folder{"typlark-screen-saver"};
    typlark::test::ChildProcess m_process;
};

TEST(SecureInputScreenSaver, ALockedScreenHoldsItForTheSaverAndItsSignalIsHeard)
{
    ScreenSaver saver(false);
    ASSERT_TRUE(saver.ready());
    auto source = app::makeDesktopSecureInputSource(nullptr, nullptr);
    std::atomic<int> changes{0};
    // Subscribed from a thread of its own, as the monitor does.
    std::async(std::launch::async, [&] { source->watch([&] { ++changes; }); }).get();

    EXPECT_FALSE(sampleOffThread(*source).on);
    saver.set(true);
    ASSERT_TRUE(waitUntil(runningEvents, [&] { return changes.load() > 0; }))
        << "ActiveChanged never reached the GUI thread";
    const auto locked = sampleOffThread(*source);
    EXPECT_TRUE(locked.on);
    EXPECT_EQ(locked.pid, saver.pid());
    EXPECT_EQ(locked.method, app::methodScreenSaver);
    saver.set(false);
    EXPECT_TRUE(waitUntil(runningEvents, [&] { return !sampleOffThread(*source).on; }));
}

TEST(SecureInputScreenSaver, SamplesGoOnWhileTheGuiThreadUsesDBus)
{
    // No saver: every sample's calls end in an error reply, as on most
    // desktops, while this thread keeps asking the bus as the input-method
    // check does.
    auto source = app::makeDesktopSecureInputSource(nullptr, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> samples{0};
    auto sampler = std::async(std::launch::async, [&] {
        while (!stop) {
            if (!source->sample().on) {
                ++samples;
            }
        }
    });
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    ASSERT_NE(bus, nullptr);
    for (int i = 0; i < 2000 && samples < 2000; ++i) {
        EXPECT_FALSE(bus->isServiceRegistered(QStringLiteral("org.fcitx.Fcitx")).value());
        QCoreApplication::processEvents();
    }
    stop = true;
    sampler.get();
    EXPECT_GT(samples.load(), 0);
}

} // namespace

int main(int argc, char** argv)
{
    // The bus is set before Qt or GLib first connect to one.
    typlark::test::PrivateSessionBus bus("secure-input-bus");
    if (bus.address().empty()) {
        std::fprintf(stderr, "no private session bus\n");
        return 1;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
