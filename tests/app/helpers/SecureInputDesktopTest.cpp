// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop source of the secure-input monitor against a real GTK3
// password entry on the test desktop (scripts/test-desktop.sh).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>

#include <QCoreApplication>

#include "DesktopHarness.h"
#include "SampleOffThread.h"
#include "app/SecureInputMonitor.h"
#include "platform/linux/X11ActiveApp.h"
#include "platform/linux/atspi/AtspiFocusTracker.h"

extern char** environ;

using namespace typlark;
using typlark::test::runningEvents;
using typlark::test::sampleOffThread;
using typlark::test::waitUntil;

namespace {

// The GTK fields application of the AT-SPI tests, driven over its stdin.
class GtkFields {
public:
    GtkFields()
    {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        char python[] = "/usr/bin/python3";
        char script[] = TYPLARK_ATSPI_GTK_APP;
        char* argv[] = {python, script, nullptr};
        if (::posix_spawn(&m_pid, python, &actions, nullptr, argv, environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
    ~GtkFields()
    {
        ::close(m_in);
        ::close(m_out);
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }

    pid_t pid() const { return m_pid; }

    std::string readLine(int timeoutMs = 20000)
    {
        std::string line;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) {
                continue;
            }
            char c = 0;
            if (::read(m_out, &c, 1) != 1) {
                break;
            }
            if (c == '\n') {
                return line;
            }
            line += c;
        }
        return line;
    }

    std::string ask(const std::string& command)
    {
        const std::string line = command + "\n";
        if (::write(m_in, line.data(), line.size()) != ssize_t(line.size())) {
            return {};
        }
        return readLine();
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
};

bool sampleUntil(app::SecureInputSource& source, const std::function<bool(const app::SecureInputSample&)>& wanted)
{
    return waitUntil(
        runningEvents, [&] { return wanted(sampleOffThread(source)); }, std::chrono::seconds(20));
}

} // namespace

TEST(SecureInputDesktop, PasswordFieldWithFocusHoldsItForItsApplication)
{
    if (!std::getenv("DISPLAY")) {
        GTEST_SKIP() << "needs the test desktop (scripts/test-desktop.sh)";
    }
    auto active = platform::X11ActiveApp::open(nullptr, platform::DesktopEntries({}));
    ASSERT_TRUE(active);
    auto reader = platform::atspi::AtspiFocusTracker::start(active.get());
    ASSERT_TRUE(reader) << "no accessibility bus";
    auto source = app::makeDesktopSecureInputSource(reader.value().get(), active.get());
    EXPECT_FALSE(sampleOffThread(*source).on);

    GtkFields gtk;
    ASSERT_GT(gtk.pid(), 0);
    const std::string ready = gtk.readLine();
    ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
    // The window may not be viewable or managed yet when the app says ready.
    ASSERT_TRUE(test::focusWindow(ready.substr(6))) << "the window never took the focus";

    ASSERT_EQ(gtk.ask("focus password"), "focused password");
    EXPECT_TRUE(sampleUntil(*source, [&gtk](const app::SecureInputSample& s) {
        return s.on && s.pid == gtk.pid() && s.method == app::methodPasswordField;
    }));

    ASSERT_EQ(gtk.ask("focus entry"), "focused entry");
    EXPECT_TRUE(sampleUntil(*source, [](const app::SecureInputSample& s) { return !s.on; }));
}

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
