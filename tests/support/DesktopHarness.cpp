// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesktopHarness.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace typlark::test {

namespace {

// The test's environment with `changes` made, as "NAME=value" lines.
std::vector<std::string> environmentWith(const EnvironmentChanges& changes)
{
    // Copies each variable of the test's own environment whose name no change mentions; an entry
    // without '=' is taken whole as its name.
    std::vector<std::string> lines;
    for (char** entry = environ; *entry; ++entry) {
        const std::string line = *entry;
        const auto name = line.substr(0, line.find('='));
        const bool changed = std::any_of(changes.begin(), changes.end(),
                                         [&](const auto& change) { return change.first == name; });
        if (!changed) {
            lines.push_back(line);
        }
    }
    // Every changed name was dropped above, so each change is appended afresh. Erasing earlier
    // lines first lets a later change of the same name replace an earlier one, and a change with
    // no value removes it: {{"A","1"},{"A",nullopt}} leaves no A.
    for (const auto& [name, value] : changes) {
        // The last change of a name wins.
        std::erase_if(lines, [&](const std::string& line) { return line.starts_with(name + "="); });
        if (value) {
            lines.push_back(name + "=" + *value);
        }
    }
    return lines;
}

// The pointers point into the strings' own buffers, so `texts` must stay alive and unresized while
// they are used; the closing nullptr ends the list as execvpe expects.
std::vector<char*> pointersTo(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (auto& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const EnvironmentChanges& changes,
                           const std::string& errorFile)
{
    // O_CLOEXEC keeps both pipe ends out of the program the child runs; dup2 below gives the read
    // end a new descriptor 0 without that flag.
    int pipeFds[2];
    // On an empty argv or a failed pipe no process is made: m_pid stays -1, so running() is false
    // and stop() does nothing.
    if (argv.empty() || ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return;
    }
    // Built before the fork: the parent may have other threads, so the
    // child must not allocate before exec.
    std::vector<std::string> argTexts = argv;
    const std::vector<char*> args = pointersTo(argTexts);
    std::vector<std::string> envTexts = environmentWith(changes);
    const std::vector<char*> envp = pointersTo(envTexts);
    // Opened for appending, so earlier text in the file is kept. It is -1 when no file is named or
    // it cannot be opened, and the child then keeps the test's standard error.
    const int errorFd = errorFile.empty() ? -1
                                          : ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // The child uses only what was built above before exec. _exit with 127 when the program cannot
    // be run skips the parent's exit handlers and stdio flushing.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[0], STDIN_FILENO);
        if (errorFd >= 0) {
            ::dup2(errorFd, STDERR_FILENO);
        }
        // Its own process group, so stopping it stops what it started.
        ::setpgid(0, 0);
        ::execvpe(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    // The parent needs neither the error file nor the pipe's read end; the child holds its own
    // copies.
    if (errorFd >= 0) {
        ::close(errorFd);
    }
    ::close(pipeFds[0]);
    // A failed fork leaves the object with no process, as an early return does.
    if (pid < 0) {
        ::close(pipeFds[1]);
        return;
    }
    // m_stdin is the pipe's write end, used by send() and closed by stop().
    m_pid = pid;
    m_stdin = pipeFds[1];
}

ChildProcess::~ChildProcess()
{
    stop();
}

// Reaps the child at most once: after reaped() sets m_pid to -1, later calls return true at once.
bool ChildProcess::exited()
{
    if (m_pid <= 0) {
        return true;
    }
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        reaped(status);
        return true;
    }
    return false;
}

// Clearing m_pid marks the process as gone for running(), exited(), terminate() and stop().
void ChildProcess::reaped(int status)
{
    m_pid = -1;
    // WEXITSTATUS only holds when WIFEXITED; a child ended by a signal has no exit code.
    m_exitCode = WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
}

// Unlike stop(), it leaves the process group alone and never escalates to SIGKILL. It polls every
// 10 ms and returns false when the process still runs after `limit`.
bool ChildProcess::terminate(std::chrono::milliseconds limit)
{
    if (m_pid <= 0) {
        return true;
    }
    ::kill(m_pid, SIGTERM);
    return waitUntil([&] { return exited(); }, limit, std::chrono::milliseconds(10));
}

// Does nothing when no pipe was made or stop() has closed it; the write's result is discarded.
void ChildProcess::send(const std::string& line)
{
    if (m_stdin >= 0) {
        const auto text = line + "\n";
        [[maybe_unused]] const auto written = ::write(m_stdin, text.data(), text.size());
    }
}

// Closing standard input first gives a child that reads it end of file.
void ChildProcess::stop()
{
    if (m_stdin >= 0) {
        ::close(m_stdin);
        m_stdin = -1;
    }
    // Without a process nothing is signalled. Otherwise SIGTERM goes to the group, reaching what
    // the child started. It also goes to the child itself, which a group signal misses if sent
    // before the child's setpgid has run.
    if (m_pid <= 0) {
        return;
    }
    ::kill(-m_pid, SIGTERM);
    ::kill(m_pid, SIGTERM);
    int status = 0;
    const bool gone = waitUntil([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; },
                                std::chrono::milliseconds(3000), std::chrono::milliseconds(10));
    // After 3000 ms the group and the child are killed, and the blocking waitpid reaps the child,
    // so stop() returns only once it is gone, with status filled for reaped().
    if (!gone) {
        ::kill(-m_pid, SIGKILL);
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
    }
    reaped(status);
}

// Example: it's $x becomes "it'\''s \$x", which sh, inside run()'s single quotes, reads back as
// the one word it's $x.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\'') {
            // Ends run()'s single quotes, adds the quote, opens them again.
            out += "'\\''";
            continue;
        }
        // These four stay special inside double quotes, so each gets a backslash.
        if (c == '"' || c == '\\' || c == '$' || c == '`') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// Only newlines and spaces are dropped; a trailing tab or carriage return stays.
std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

std::optional<std::string> run(const std::string& command, int timeoutSeconds)
{
    // timeout sends TERM after timeoutSeconds and KILL 2 s later if the command still runs, and
    // /dev/null keeps the command off the test's input. The command sits inside single quotes, so
    // any single quote in it must come through quoted().
    const auto full = "timeout -k 2 " + std::to_string(timeoutSeconds) + " sh -c '" + command + "' </dev/null";
    FILE* pipe = ::popen(full.c_str(), "r");
    if (!pipe) {
        return std::nullopt;
    }
    std::string out;
    char buffer[4096];
    std::size_t n = 0;
    // Reads to the end of standard output; standard error is not captured.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    // pclose reports the shell's exit status, so a non-zero exit gives none and the output read is
    // dropped. That includes timeout's own status when the limit is hit.
    if (status != 0) {
        return std::nullopt;
    }
    return out;
}

std::vector<double> luminances(const std::string& window, int x, int y, int width, int height)
{
    // Lines of "x,y: (r,g,b)  #RRGGBB  …" after a heading line.
    const auto out = run("import -window " + window + " -crop " + std::to_string(width) + "x" + std::to_string(height)
                             + "+" + std::to_string(x) + "+" + std::to_string(y) + " +repage -depth 8 txt:-",
                         20);
    std::vector<double> values;
    std::istringstream lines(out.value_or(""));
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find('#');
        // Skips the heading line, which starts with '#', and any line lacking a '#' followed by
        // six hex digits.
        if (line.empty() || line.front() == '#' || at == std::string::npos || at + 7 > line.size()) {
            continue;
        }
        // WCAG's relative luminance: each channel byte is scaled to 0 … 1 and turned from sRGB
        // into linear light, then weighted for red, green and blue. For 0x80, c = 128/255 ≈ 0.502
        // and ((0.502 + 0.055) / 1.055)^2.4 ≈ 0.216, so a grey of 0x80 gives about 0.216; white
        // gives 1 and black 0.
        const auto channel = [&](std::size_t offset) {
            const double c = std::stoi(line.substr(at + offset, 2), nullptr, 16) / 255.0;
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        values.push_back(0.2126 * channel(1) + 0.7152 * channel(3) + 0.0722 * channel(5));
    }
    return values;
}

double inkContrast(const std::string& window, int x, int y, int width, int height)
{
    const std::vector<double> values = luminances(window, x, y, width, height);
    if (values.empty()) {
        return -1;
    }
    // The first value is the top-left pixel, since ImageMagick lists pixels row by row.
    const double ground = values.front();
    // Starting at 1, the least contrast ratio, makes an area of one colour come out as 1.
    double best = 1;
    for (const double l : values) {
        // Black on white gives (1 + 0.05) / (0 + 0.05) = 21; which of the two is the ground does
        // not change the ratio.
        best = std::max(best, (std::max(l, ground) + 0.05) / (std::min(l, ground) + 0.05));
    }
    return best;
}

// Binary mode keeps the bytes as stored; none only when the file cannot be opened.
std::optional<std::string> readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::stringstream buffer;
    buffer << file.rdbuf();
    return buffer.str();
}

// waitUntil's result is ignored: the id, set only on a match, tells whether the window was found.
std::optional<std::string> waitForWindow(const std::string& title, ChildProcess* owner, std::chrono::milliseconds limit)
{
    std::optional<std::string> id;
    waitUntil(
        [&] {
            // When the owner has exited, the wait ends instead of running out the whole limit for
            // a window that will not come, and the id stays empty.
            if (owner && owner->exited()) {
                return true;
            }
            // The title is a pattern anchored at both ends. A failed search gives none from run(),
            // so the wait goes on.
            auto out = run("xdotool search --onlyvisible --limit 1 --name \"^" + title + "$\"", 5);
            if (!out) {
                return false;
            }
            // As in trimmed(); output left empty counts as not found.
            while (!out->empty() && (out->back() == '\n' || out->back() == ' ')) {
                out->pop_back();
            }
            if (!out->empty()) {
                id = *out;
            }
            return id.has_value();
        },
        limit, std::chrono::milliseconds(50));
    return id;
}

bool focusWindow(const std::string& windowId)
{
    // Under a window manager the window is activated, as a click on it
    // would (the manager hands the focus back to the window it thinks is
    // active otherwise); without one the focus is set directly. A window
    // just found may not be viewable or managed yet: both refuse it then,
    // so they are asked again for a while.
    return waitUntil(
        [&] {
            // xdotool's refusals go to /dev/null while it is asked again every 100 ms, for up to
            // 10 s.
            return run("xdotool windowactivate --sync " + windowId + " 2>/dev/null", 10)
                || run("xdotool windowfocus --sync " + windowId + " 2>/dev/null", 10);
        },
        std::chrono::seconds(10), std::chrono::milliseconds(100));
}

// m_displayFile is declared before m_server, so it is set when the server's command is built. Xvfb
// writes its display number and a newline to descriptor 3, which the shell sends to that file.
// exec makes Xvfb the process that ChildProcess tracks and stops.
PrivateXServer::PrivateXServer(const std::string& name)
    : m_displayFile(scratchDir(name) + "/display")
    , m_server({"/bin/sh", "-c", "exec Xvfb -displayfd 3 -nolisten tcp -screen 0 320x200x24 3>'" + m_displayFile + "'"})
{
    std::string display;
    if (waitUntil(
            [&] {
                // The newline marks a complete number, so a file read mid-write is read again.
                display = readFile(m_displayFile).value_or("");
                return !display.empty() && display.back() == '\n';
            },
            std::chrono::seconds(20))) {
        // "99\n" becomes ":99"; after 20 s without it, the display stays empty.
        display.pop_back();
        m_display = ":" + display;
    }
}

namespace {

// What the daemon needs to know: a private socket and no service folder
// but an empty one of its own.
std::string writeBusConfig(const std::string& folder)
{
    // The services folder stays empty, so the daemon has nothing to start on demand; the policy
    // lets any client own any name and send to any destination.
    std::filesystem::create_directories(folder + "/services");
    const auto path = folder + "/bus.conf";
    std::ofstream(path) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig>\n"
                           "  <type>session</type>\n"
                           "  <listen>unix:tmpdir=/tmp</listen>\n"
                           "  <auth>EXTERNAL</auth>\n"
                           "  <servicedir>"
                        << folder
                        << "/services</servicedir>\n"
                           "  <policy context=\"default\">\n"
                           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                           "    <allow eavesdrop=\"true\"/>\n"
                           "    <allow own=\"*\"/>\n"
                           "  </policy>\n"
                           "</busconfig>\n";
    return path;
}

} // namespace

// writeBusConfig runs in the daemon's initializer after m_folder is set (m_folder is declared
// first), so the file exists before dbus-daemon reads it. The address goes to descriptor 3 and so
// into the file.
PrivateSessionBus::PrivateSessionBus(const std::string& name)
    : m_folder(scratchDir(name))
    , m_daemon({"/bin/sh", "-c",
                "exec dbus-daemon --nofork --config-file='" + writeBusConfig(m_folder) + "' --print-address=3 3>'"
                    + m_folder + "/address'"})
{
    std::string address;
    // An address in the file is not enough: the wait ends only once a GetId call over it gets a
    // reply, polled every 20 ms for up to 20 s.
    const bool answered = waitUntil(
        [&] {
            address = readFile(m_folder + "/address").value_or("");
            return !address.empty() && address.back() == '\n'
                && run("dbus-send --bus=\"" + address.substr(0, address.size() - 1)
                       + "\" --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetId")
                       .has_value();
        },
        std::chrono::seconds(20), std::chrono::milliseconds(20));
    if (answered) {
        // The newline is dropped; without an answer the address stays empty.
        address.pop_back();
        m_address = address;
    }
}

namespace {

// The first word after `label` in xwininfo's output.
std::string idAfter(const std::string& text, const std::string& label)
{
    // Empty when the label is missing; otherwise the first whitespace-separated word after it,
    // such as "0x1c00007" after "Parent window id: ".
    const auto at = text.find(label);
    if (at == std::string::npos) {
        return {};
    }
    std::istringstream words(text.substr(at + label.size()));
    std::string id;
    words >> id;
    return id;
}

} // namespace

// Climbs parent links one xwininfo call at a time. It gives up after 8 levels and returns
// `windowId` unchanged then, or when xwininfo fails.
std::string topLevelOf(const std::string& windowId)
{
    std::string current = windowId;
    // Frames nest a few levels deep at most.
    for (int depth = 0; depth < 8; ++depth) {
        const auto tree = run("xwininfo -tree -id " + current + " 2>/dev/null", 5);
        if (!tree) {
            return windowId;
        }
        const auto root = idAfter(*tree, "Root window id: ");
        const auto parent = idAfter(*tree, "Parent window id: ");
        // A window whose parent is the root, or that has none, is the top level. Base 0 lets stoul
        // read xwininfo's hex ids, so "0x1c00007" becomes "29360135".
        if (parent.empty() || parent == root || parent == "0x0") {
            return std::to_string(std::stoul(current, nullptr, 0));
        }
        current = parent;
    }
    return windowId;
}

// xdotool's --shell output has a WINDOW= line naming the window under the pointer. It is matched
// against the window itself and against its top level, the frame of a managed window.
bool pointerOver(const std::string& windowId, std::string* location)
{
    const auto where = run("xdotool getmouselocation --shell").value_or("");
    if (location) {
        *location = where;
    }
    const auto under = idAfter(where, "WINDOW=");
    // Empty output never matches, so a failed xdotool call reads as not over the window.
    return !under.empty() && (under == windowId || under == topLevelOf(windowId));
}

bool popupShowing()
{
    // Each visible window whose class is exactly "typlark", one id per line.
    std::istringstream ids(run("xdotool search --onlyvisible --class \"^typlark$\"").value_or(""));
    for (std::string id; std::getline(ids, id);) {
        const auto info = run("xwininfo -id " + id + " 2>/dev/null", 5).value_or("");
        // Override-redirect means the window manager leaves the window alone. Requiring it to be
        // its own top level passes over windows reparented elsewhere, such as into the tray host.
        if (info.find("Override Redirect State: yes") != std::string::npos && topLevelOf(id) == id) {
            return true;
        }
    }
    return false;
}

std::map<std::string, int> geometryFields(const std::optional<std::string>& shell)
{
    std::map<std::string, int> fields;
    std::istringstream lines(shell.value_or(""));
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) {
            // atoi gives 0 for a value that is not a number; a key repeated in the output keeps
            // its last value.
            fields[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
        }
    }
    return fields;
}

namespace {

// X, Y, WIDTH and HEIGHT of a window on the screen; empty when they cannot
// be read.
std::map<std::string, int> screenGeometry(const std::string& id)
{
    // All four fields are needed; partial output counts as none.
    auto at = geometryFields(run("xdotool getwindowgeometry --shell " + id, 5));
    return at.count("X") && at.count("Y") && at.count("WIDTH") && at.count("HEIGHT") ? at
                                                                                     : std::map<std::string, int>{};
}

} // namespace

std::string trayMark()
{
    // The first visible window matching the class trayer is taken as the panel; without one, or
    // without its geometry, there is no mark.
    const auto panels = run("xdotool search --onlyvisible --class trayer", 5).value_or("");
    const auto panel = panels.substr(0, panels.find('\n'));
    const auto area = panel.empty() ? std::map<std::string, int>{} : screenGeometry(panel);
    if (area.empty()) {
        return {};
    }
    std::istringstream ids(run("xdotool search --onlyvisible --class \"^typlark$\"", 5).value_or(""));
    for (std::string id; std::getline(ids, id);) {
        const auto at = screenGeometry(id);
        // A typlark window counts only when its whole rectangle lies within the panel's, which
        // rules out windows elsewhere on the screen.
        if (!at.empty() && at.at("X") >= area.at("X") && at.at("Y") >= area.at("Y")
            && at.at("X") + at.at("WIDTH") <= area.at("X") + area.at("WIDTH")
            && at.at("Y") + at.at("HEIGHT") <= area.at("Y") + area.at("HEIGHT")) {
            // Integer halves: a window at X 300, Y 0, 24 by 24 gives "312 12".
            return std::to_string(at.at("X") + at.at("WIDTH") / 2) + " "
                + std::to_string(at.at("Y") + at.at("HEIGHT") / 2);
        }
    }
    return {};
}

std::string scratchDir(const std::string& name)
{
    // Named by mkdtemp, not by process id: ids repeat across PID namespaces
    // and runs, and two runs must never share a folder.
    const auto parent = std::filesystem::path(TYPLARK_TEST_OUTPUT) / "platform";
    // The parent folder is made as needed; mkdtemp replaces the six X's in place and creates the
    // folder with mode 0700.
    std::filesystem::create_directories(parent);
    std::string pattern = (parent / (name + "-XXXXXX")).string();
    // errno is read right away for the thrown error, which also names the pattern that failed.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::filesystem::filesystem_error("cannot make a scratch folder", pattern,
                                                std::error_code(errno, std::generic_category()));
    }
    return pattern;
}

} // namespace typlark::test
