// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers for tests and benchmarks that drive real applications on the test
// desktop (scripts/test-desktop.sh): child processes that are always
// stopped, bounded waits for windows, focus and files.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "WaitUntil.h"

namespace typlark::test {

// Variables set (or, without a value, removed) in a child's environment
// only; the test's own stays as it is.
using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// A child process with a pipe to its standard input; stopped (TERM, then
// KILL) when dropped. Its standard error goes to `errorFile` when one is
// named.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv, const EnvironmentChanges& changes = {},
                          const std::string& errorFile = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool running() const { return m_pid > 0; }
    int pid() const { return m_pid; }
    // True once the process has ended on its own.
    bool exited();
    // Its exit code once it has exited normally; none while it runs or
    // when a signal ended it.
    std::optional<int> exitCode() const { return m_exitCode; }
    // Sends it SIGTERM alone (not its group) and waits for its end; true
    // when it ended in time.
    bool terminate(std::chrono::milliseconds limit);
    void send(const std::string& line);
    void stop();

private:
    void reaped(int status);

    int m_pid = -1;
    int m_stdin = -1;
    std::optional<int> m_exitCode;
};

// An X server of the test's own (Xvfb), for tests that take the server away
// from what uses it while the desktop's stays up.
class PrivateXServer {
public:
    // `name` names its scratch folder.
    explicit PrivateXServer(const std::string& name);
    // ":N"; empty when the server did not come up.
    const std::string& display() const { return m_display; }
    void stop() { m_server.stop(); }

private:
    std::string m_displayFile;
    ChildProcess m_server;
    std::string m_display;
};

// A session bus of the test's own (dbus-daemon), for tests that stand up a
// well-known name (a fake desktop portal) no sibling test or service of the
// desktop may own at the same time. It starts no service on demand.
class PrivateSessionBus {
public:
    // `name` names its scratch folder.
    explicit PrivateSessionBus(const std::string& name);
    // For DBUS_SESSION_BUS_ADDRESS; empty when the bus did not come up.
    const std::string& address() const { return m_address; }

private:
    std::string m_folder;
    ChildProcess m_daemon;
    std::string m_address;
};

// Runs a shell command with a time limit and returns its standard output;
// none when it failed or timed out.
std::optional<std::string> run(const std::string& command, int timeoutSeconds = 10);

// A word for run()'s shell: run() hands its command to sh inside single
// quotes, so it is double-quoted, its specials escaped.
std::string quoted(const std::string& text);

// A command's output without its line end and trailing spaces.
std::string trimmed(std::string text);

std::optional<std::string> readFile(const std::string& path);

// The id of the window with exactly this title, waiting for it to be mapped
// while `owner` (when given) is still running.
std::optional<std::string> waitForWindow(const std::string& title, ChildProcess* owner = nullptr,
                                         std::chrono::milliseconds limit = std::chrono::seconds(20));
// Gives the window X keyboard focus: activates it through the window
// manager, or sets the focus directly when there is none.
bool focusWindow(const std::string& windowId);

// The root's child that holds the window: the window manager's frame
// around it, or, on a desktop with none, the window itself. A decimal id, as
// xdotool prints them; `windowId` itself when the tree cannot be read.
std::string topLevelOf(const std::string& windowId);
// Whether the pointer is over the window where nothing stands in front of
// it (over its frame counts: xdotool names the frame there). `location`,
// when given, receives what xdotool said.
bool pointerOver(const std::string& windowId, std::string* location = nullptr);

// Whether a popup of typlark's (a menu: a visible window of its class on
// the root that the window manager leaves alone; the tray mark is one too,
// inside the tray host) shows. Qt grabs the keyboard for it; the X focus
// stays where it was when a window manager runs.
bool popupShowing();

// The fields of `xdotool getwindowgeometry --shell` (X, Y, WIDTH, …); empty
// without output.
std::map<std::string, int> geometryFields(const std::optional<std::string>& shell);

// Where to click our mark in the tray host ("X Y" on the screen, for
// xdotool): the middle of our window inside the host's panel, once it is on
// the screen. The host places the mark a moment before it maps it; a click
// then reaches the panel alone and opens nothing. Empty until then.
std::string trayMark();

// The relative luminance (0 … 1) of each pixel of a part of a window, row
// by row, from a screenshot; `window` "root" takes screen coordinates.
// Empty when no shot could be taken.
std::vector<double> luminances(const std::string& window, int x, int y, int width, int height);
// The contrast (1 … 21) between the ground of that part (its top-left
// pixel) and the pixel in it that stands out most: text on its field; -1
// when no shot could be taken.
double inkContrast(const std::string& window, int x, int y, int width, int height);

// A fresh scratch folder under the build's test output, unique to this
// call.
std::string scratchDir(const std::string& name);

} // namespace typlark::test
