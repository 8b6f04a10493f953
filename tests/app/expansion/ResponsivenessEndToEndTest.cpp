// SPDX-License-Identifier: GPL-3.0-or-later
// The whole application on the test desktop, for what it costs and how soon
// it answers:
//  - idle, it wakes rarely (context switches of all its threads, /proc);
//  - the first expansion after one of its own windows had the focus (the
//    permission window at start, a fill-in form) is as quick as any other:
//    nothing waits on a request to the application itself;
//  - in a process namespace of its own (a sandboxed install), an expansion
//    in a window without an accessible application (xterm) waits on
//    nothing either;
//  - it does not slow typing in other applications: after an expansion in a
//    GTK entry, the keys typed there are not reported to the accessibility
//    bus one by one (a GTK application does that, and waits for each
//    answer, while it has a client: anyone listening for events, or anyone
//    who asked it for a private connection and is still on the bus).
//   scripts/test-desktop.sh ctest -R app_expansion_responsiveness

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "DesktopHarness.h"
#include "RunningTyplark.h"
#include "TestLibrary.h"
#include "UserKeyboard.h"
#include "platform/KeyInjector.h"

using namespace typlark;
using namespace typlark::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Typlark with ";sig" and ";hi" (a fill-in form), started with `open` as its
// open request (none: nothing opens), through `launcher` (none: directly).
class Typlark {
public:
    explicit Typlark(const std::string& name, const char* open = nullptr, std::vector<std::string> launcher = {})
        : m_app(TYPLARK_EXECUTABLE, name)
    {
        EXPECT_TRUE(TestLibrary()
                        .snippet("sig", "Best regards, Ada")
                        .label("Signature")
                        .snippet("hi", "Hi {Name}!")
                        .label("Greeting")
                        .inUse()
                        .write(m_app.root()));
        // Typlark switches accessibility on for other applications the first
        // time it runs, and the session keeps it on; until then the
        // permission window is shown, and it checks again while it is open.
        (void)run("gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus --method "
                  "org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled \"<true>\"");
        TyplarkStart how;
        how.within = 30s;
        how.open = open ? open : "";
        how.launcher = std::move(launcher);
        m_app.start(how);
    }

    bool ready() const { return m_app.ready(); }
    int pid() const { return m_app.pid(); }
    std::string log() const { return m_app.log(); }
    std::size_t count(const std::string& needle) const { return m_app.count(needle); }
    // Whether the window with the keyboard focus is one of ours.
    bool hasFocus() const
    {
        const auto pid = run("xdotool getwindowfocus getwindowpid 2>/dev/null", 5);
        return pid && std::atoi(pid->c_str()) == m_app.pid();
    }

private:
    RunningTyplark m_app;
};

// The context switches of every thread of a process so far.
long long switchesOf(int pid)
{
    long long total = 0;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            // A wake-up ends in a voluntary switch, when the thread waits
            // again; a busy machine adds involuntary ones to work that was
            // going on anyway.
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                total += std::atoll(line.substr(line.find(':') + 1).c_str());
            }
        }
    }
    return total;
}

double wakeupsPerSecond(int pid, std::chrono::milliseconds over)
{
    const auto before = switchesOf(pid);
    const auto start = std::chrono::steady_clock::now();
    // Measuring over a span of time is the point here: nothing to wait on.
    std::this_thread::sleep_for(over);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return double(switchesOf(pid) - before) / seconds;
}

// A GTK entry holding the focus, its text read back from a file.
struct GtkEntry {
    std::string dir;
    std::string title = "typlark-responsive-" + std::to_string(::getpid());
    std::string output;
    std::unique_ptr<ChildProcess> process;
    std::optional<std::string> window;

    explicit GtkEntry(const std::string& name)
        : dir(scratchDir(name))
        , output(dir + "/entry.txt")
    {
        process = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/python3", TYPLARK_GTK_TARGET, title, output});
        window = waitForWindow(title, process.get());
    }
    bool focus()
    {
        return window && focusWindow(*window) && waitUntil([&] { return fs::exists(output + ".focus"); }, 10s);
    }
    std::string text() const { return readFile(output).value_or(""); }
    bool waitFor(const std::string& expected, std::chrono::milliseconds limit = 10s) const
    {
        return waitUntil([&] { return text() == expected; }, limit, 2ms);
    }
};

// The method calls on the accessibility bus named `member`, seen by a
// dbus-monitor from its start; a ping of our own marks how far it has read.
class BusMonitor {
public:
    explicit BusMonitor(const std::string& member)
        : m_file(scratchDir("bus-monitor") + "/calls.txt")
    {
        const auto address = run("dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus "
                                 "org.a11y.Bus.GetAddress");
        if (!address) {
            return;
        }
        m_address = *address;
        m_address.erase(0, m_address.find_first_not_of(" \t\n"));
        m_address.erase(m_address.find_last_not_of(" \t\n") + 1);
        m_process = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/bin/sh", "-c",
                                     "exec dbus-monitor --address '" + m_address + "' \"type='method_call',member='"
                                         + member + "'\" \"type='method_call',member='Ping'\" > '" + m_file + "'"});
        // Its own ping comes through once it listens.
        m_ready = caughtUp();
    }
    bool ready() const { return m_ready; }
    // The calls seen so far; everything sent before this was asked is in.
    std::optional<std::size_t> calls(const std::string& member)
    {
        if (!caughtUp()) {
            return std::nullopt;
        }
        return occurrences("member=" + member);
    }

private:
    bool caughtUp()
    {
        // Pings until one comes through: one sent before the monitor
        // listens is never seen.
        return waitUntil(
            [&] {
                const auto before = occurrences("member=Ping");
                return run("gdbus call --address " + m_address
                           + " --dest org.freedesktop.DBus --object-path / "
                             "--method org.freedesktop.DBus.Peer.Ping >/dev/null")
                    && waitUntil([&] { return occurrences("member=Ping") > before; }, 500ms, 5ms);
            },
            10s, 0ms);
    }
    std::size_t occurrences(const std::string& needle) const
    {
        const auto text = readFile(m_file).value_or("");
        std::size_t n = 0;
        for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
            ++n;
        }
        return n;
    }

    std::string m_file;
    std::string m_address;
    std::unique_ptr<ChildProcess> m_process;
    bool m_ready = false;
};

class ResponsivenessEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "needs the test desktop (scripts/test-desktop.sh)";
        }
        // The user's own keyboard, which an insertion holds: keys another
        // program posts are never held, and may land between the edits of
        // an accessibility insertion (before its caret is put back).
        user = UserKeyboard::open();
        ASSERT_TRUE(user);
    }
    void type(const std::string& text) { user->type(text, 2ms); }
    void press(platform::KeySym key)
    {
        user->tap(key);
        user->sync();
    }
    // From the key that ends the abbreviation to the snippet in the entry.
    std::chrono::milliseconds expandTimed(const GtkEntry& entry, const std::string& expected)
    {
        const auto start = std::chrono::steady_clock::now();
        press(platform::keysym::tab);
        EXPECT_TRUE(entry.waitFor(expected)) << "entry holds \"" << entry.text() << "\"";
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    }

    std::unique_ptr<UserKeyboard> user;
};

} // namespace

TEST_F(ResponsivenessEndToEnd, IdleItWakesRarely)
{
    Typlark app("responsive-idle");
    ASSERT_TRUE(app.ready()) << app.log();
    // Start-up work (the tray, the first looks at the desktop) settles
    // first: a quiet second, or give up after twenty.
    waitUntil([&] { return wakeupsPerSecond(app.pid(), 1s) < 5; }, 20s, 0ms);
    const double rate = wakeupsPerSecond(app.pid(), 10s);
    std::cout << "idle wake-ups over 10 s: " << rate << " a second\n";
    // The aim is under 2 a second (bench/idle measures it: 0.7); the bound
    // still catches a poll on any thread (one every 0.25 s is 4 a second on
    // its own). Only wake-ups count, not a busy machine's switching out.
    EXPECT_LT(rate, 5.0);
}

TEST_F(ResponsivenessEndToEnd, FirstExpansionAfterThePermissionWindowIsQuick)
{
    Typlark app("responsive-permissions", "permissions");
    ASSERT_TRUE(app.ready()) << app.log();
    ASSERT_TRUE(waitUntil([&] { return app.hasFocus(); }, 20s)) << "the permission window never took the focus";

    GtkEntry entry("responsive-permissions-entry");
    ASSERT_TRUE(entry.focus());
    type(";sig");
    ASSERT_TRUE(entry.waitFor(";sig"));
    const auto took = expandTimed(entry, "Best regards, Ada");
    std::cout << "first expansion after the permission window: " << took.count() << " ms\n";
    EXPECT_LT(took, 1000ms) << app.log();
}

TEST_F(ResponsivenessEndToEnd, FirstExpansionAfterAFillInFormIsQuickAndKeepsWhatWasTyped)
{
    Typlark app("responsive-form");
    ASSERT_TRUE(app.ready()) << app.log();
    GtkEntry entry("responsive-form-entry");
    ASSERT_TRUE(entry.focus());

    type(";hi");
    ASSERT_TRUE(entry.waitFor(";hi"));
    press(platform::keysym::tab);
    ASSERT_TRUE(waitUntil([&] { return app.hasFocus(); }, 20s)) << "the fill-in form never took the focus";
    type("Ada");
    press(platform::keysym::returnKey);
    ASSERT_TRUE(entry.waitFor("Hi Ada!")) << "entry holds \"" << entry.text() << "\"\n" << app.log();

    // Straight on, as a user would: words, then another abbreviation.
    type(" and ;sig");
    ASSERT_TRUE(entry.waitFor("Hi Ada! and ;sig")) << "entry holds \"" << entry.text() << "\"\n" << app.log();
    const auto took = expandTimed(entry, "Hi Ada! and Best regards, Ada");
    std::cout << "first expansion after a fill-in form: " << took.count() << " ms\n";
    EXPECT_LT(took, 1000ms) << app.log();
}

// Typlark in a process namespace of its own while the accessibility bus runs
// outside it: the bus knows Typlark's process by another id than Typlark
// does. xterm has no accessible application, so the focused element is
// looked for in every application's active window, and Typlark's own must
// not be asked: its GUI thread is the one waiting for the answer (each
// expansion waited out the request and answer limits, 0.8 and 1 s).
TEST_F(ResponsivenessEndToEnd, InAProcessNamespaceOfItsOwnAnExpansionInXtermWaitsOnNothing)
{
    const std::vector<std::string> unshare = {"unshare", "--pid", "--fork", "--mount-proc", "--kill-child"};
    if (!run("unshare --pid --fork --mount-proc --kill-child true")) {
        GTEST_SKIP() << "process namespaces need root (or user namespaces) here";
    }
    Typlark app("responsive-namespace", nullptr, unshare);
    ASSERT_TRUE(app.ready()) << app.log();

    // A terminal that hands on each byte as it comes.
    const auto dir = scratchDir("responsive-namespace-xterm");
    const auto output = dir + "/xterm.txt";
    const auto title = "typlark-namespace-" + std::to_string(::getpid());
    std::ofstream(output).flush();
    ChildProcess xterm({"xterm", "-title", title, "-u8", "-e", "/bin/sh", "-c",
                        "stty raw -echo; printf ready > '" + output + ".focus'; exec cat >> '" + output + "'"});
    const auto window = waitForWindow(title, &xterm);
    ASSERT_TRUE(window && focusWindow(*window) && waitUntil([&] { return fs::exists(output + ".focus"); }, 10s));
    const auto text = [&] { return readFile(output).value_or(""); };

    const std::string signature = "Best regards, Ada";
    std::vector<std::chrono::milliseconds> took;
    for (int i = 0; i < 5; ++i) {
        std::ofstream(output, std::ios::trunc).flush();
        type(";sig");
        ASSERT_TRUE(waitUntil([&] { return text() == ";sig"; }, 10s)) << "xterm got \"" << text() << "\"";
        const auto start = std::chrono::steady_clock::now();
        press(platform::keysym::tab);
        // The abbreviation, as many erasing keys, then the snippet.
        const bool arrived = waitUntil(
            [&] {
                const auto now = text();
                return now.size() > signature.size()
                    && now.compare(now.size() - signature.size(), signature.size(), signature) == 0;
            },
            10s, 2ms);
        ASSERT_TRUE(arrived) << "xterm got \"" << text() << "\"\n" << app.log();
        took.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start));
        std::cout << "expansion in xterm from a process namespace: " << took.back().count() << " ms\n";
    }
    std::sort(took.begin(), took.end());
    // Waiting out a limit takes at least 0.8 s; an expansion here takes a
    // few milliseconds, and the bound leaves room for a loaded machine.
    EXPECT_LT(took[took.size() / 2], 500ms) << app.log();
}

TEST_F(ResponsivenessEndToEnd, AfterAnExpansionTypingInAGtkEntryIsNotReportedToTheBusKeyByKey)
{
    Typlark app("responsive-gtk-typing");
    ASSERT_TRUE(app.ready()) << app.log();
    GtkEntry entry("responsive-gtk-typing-entry");
    ASSERT_TRUE(entry.focus());
    BusMonitor monitor("NotifyListenersSync");
    ASSERT_TRUE(monitor.ready()) << "dbus-monitor did not start on the accessibility bus";

    // The accessibility engine asks the entry for its text and edits it.
    type(";sig");
    ASSERT_TRUE(entry.waitFor(";sig"));
    expandTimed(entry, "Best regards, Ada");
    ASSERT_TRUE(waitUntil([&] { return app.log().find("AXReplace") != std::string::npos; }, 10s)) << app.log();

    // The user goes on typing.
    const auto before = monitor.calls("NotifyListenersSync");
    ASSERT_TRUE(before);
    type(" and more");
    ASSERT_TRUE(entry.waitFor("Best regards, Ada and more")) << "entry holds \"" << entry.text() << "\"";
    const auto after = monitor.calls("NotifyListenersSync");
    ASSERT_TRUE(after);
    const auto reported = *after - *before;
    EXPECT_EQ(reported, 0u) << "each key typed in the entry still goes to the accessibility bus";
}
