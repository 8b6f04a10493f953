// SPDX-License-Identifier: GPL-3.0-or-later
#include "TargetWindow.h"

#include <unistd.h>

#include <filesystem>

namespace typlark::test {

namespace {

// Replaces only arguments that equal TITLE or OUTPUT as a whole, and works on a copy: {"xterm",
// "-T", "TITLE"} with title "t" gives {"xterm", "-T", "t"}.
std::vector<std::string> substitute(std::vector<std::string> command, const std::string& title,
                                    const std::string& output)
{
    for (auto& argument : command) {
        if (argument == "TITLE") {
            argument = title;
        } else if (argument == "OUTPUT") {
            argument = output;
        }
    }
    return command;
}

} // namespace

// Building process from title and output relies on both being declared before it; the pid, as in
// "typlark-qt-4242", keeps test processes running at once apart.
TargetWindow::TargetWindow(const std::string& name, const std::vector<std::string>& command, const std::string& folder,
                           const std::string& titlePrefix)
    : title(titlePrefix + "-" + name + "-" + std::to_string(::getpid()))
    , output(folder + "/" + name + ".txt")
    , process(substitute(command, title, output))
{
    window = waitForWindow(title, &process);
    // Short-circuits, so no focus is tried without a window, and focused also needs the target's
    // OUTPUT.focus mark within ten seconds.
    focused = window && focusWindow(*window)
        && waitUntil([&] { return std::filesystem::exists(output + ".focus"); }, std::chrono::seconds(10));
}

std::string TargetWindow::waitForText(const std::string& expected, std::chrono::milliseconds limit) const
{
    std::string last;
    waitUntil(
        [&] {
            // A file that cannot be read yet counts as empty text.
            last = readFile(output).value_or("");
            return last == expected;
        },
        limit);
    return last;
}

} // namespace typlark::test
