// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DesktopHarness.h"

namespace typlark::test {

// How a RunningTyplark starts.
struct TyplarkStart {
    // Lines its flight log shows once it is ready: all of them (none: ready
    // once started).
    std::vector<std::string> readyWhen = {"keystroke tap created (active)"};
    std::chrono::milliseconds within = std::chrono::seconds(60);
    // Its widgets on the accessibility bus (Qt shows them only when asked).
    bool accessible = false;
    // Its open request (TYPLARK_OPEN) at start; none when empty.
    std::string open;
    std::vector<std::string> arguments;
    // A command it runs under (unshare, a sandbox), before the executable.
    std::vector<std::string> launcher;
};

// How a copy that ran to its end ended.
struct Finished {
    // None when it did not end in time or a signal ended it.
    std::optional<int> exitCode;
    // What it wrote to its standard error.
    std::string errors;
};

// The real typlark on the test desktop, on a library of its own and a home
// of its own (HOME, XDG_DATA_HOME and XDG_CONFIG_HOME in a fresh folder
// under the build's test output), stopped when dropped. Made in two steps:
// the folders first (fill the library, write desktop entries), then start().
// TYPLARK_UNDER_TEST names another build to run instead (to compare before
// and after).
//
// When dropped, it fails the running test on an error line in its flight
// log that the test did not declare with expectError(): an error the
// application logs is a fault unless the test provoked it.
class RunningTyplark {
public:
    enum class Library {
        // Named in TYPLARK_STORE_ROOT: this copy runs on its own, and a
        // second copy hands it nothing.
        ownRoot,
        // In its default place under the throw-away XDG_DATA_HOME. The test
        // keeps XDG_DATA_HOME and XDG_CONFIG_HOME set to this copy's while
        // it runs, so a second copy (open()) hands its request to this one,
        // and the test sees the desktop entries this copy sees.
        dataHome,
    };

    // The folders, fresh, under the build's test output, named after `name`.
    RunningTyplark(std::string executable, const std::string& name, Library library = Library::ownRoot);
    ~RunningTyplark();
    RunningTyplark(const RunningTyplark&) = delete;
    RunningTyplark& operator=(const RunningTyplark&) = delete;

    // Starts `executable` from here on (an installed copy of the build).
    void setExecutable(std::string executable) { m_executable = std::move(executable); }
    // Sets (or, without a value, removes) a variable for the copies started
    // from here on; the test's own environment stays as it is.
    void setEnv(const std::string& name, const std::optional<std::string>& value);

    // Starts it; true once its log shows it ready (ready() tells later).
    bool start(const TyplarkStart& how = {});
    bool ready() const { return m_ready; }
    int pid() const { return m_process ? m_process->pid() : -1; }
    // The process started last; none before start().
    ChildProcess* process() const { return m_process.get(); }
    // True once it has ended on its own (or was never started).
    bool exited() { return !m_process || m_process->exited(); }
    // Ends it with SIGTERM, as the session does at logout; its exit code
    // when it ended in time and by itself.
    std::optional<int> quit(std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Waits for it to end on its own; as quit().
    std::optional<int> waitForExit(std::chrono::milliseconds limit = std::chrono::seconds(20));

    // Its library folder.
    const std::string& root() const { return m_root; }
    // Its home, and the XDG_DATA_HOME and XDG_CONFIG_HOME in it.
    const std::string& home() const { return m_home; }
    std::string dataHome() const { return m_home + "/data"; }
    std::string configHome() const { return m_home + "/config"; }

    // Its flight log so far.
    std::string log() const;
    bool has(const std::string& text) const { return log().find(text) != std::string::npos; }
    // How often `needle` occurs in the flight log.
    std::size_t count(const std::string& needle) const;
    // What the copies started from here wrote to their standard error.
    std::string errors() const;

    // An error line the test provokes: one that holds `text` does not fail
    // it.
    void expectError(std::string text) { m_expectedErrors.push_back(std::move(text)); }
    // The error lines of the flight log that no expectError() covers.
    std::vector<std::string> unexpectedErrors() const;

    // A second copy hands `request` to this one and exits: a typlark://
    // link as its argument, anything else as its open request. True when
    // it exited within `limit`.
    bool open(const std::string& request, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    // Runs another copy in this one's environment with `changes` made, and
    // waits for its end.
    Finished runAnother(const std::vector<std::string>& arguments, const EnvironmentChanges& changes = {},
                        std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

private:
    // Sets a variable of the test process, keeping its value to put back.
    void setTestEnv(const char* name, const std::optional<std::string>& value);
    EnvironmentChanges environment(const TyplarkStart& how) const;

    std::string m_executable;
    Library m_library;
    std::string m_home;
    std::string m_root;
    EnvironmentChanges m_changes;
    std::unique_ptr<ChildProcess> m_process;
    bool m_ready = false;
    std::vector<std::string> m_expectedErrors;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

} // namespace typlark::test
