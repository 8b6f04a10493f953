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

namespace typlark::testing {

// How a RunningTyplark starts.
struct TyplarkStart {
    // Lines its flight log shows once it is ready: all of them.
    std::vector<std::string> readyWhen = {"keystroke tap created (active)"};
    std::chrono::milliseconds within = std::chrono::seconds(60);
    // Its widgets on the accessibility bus (Qt shows them only when asked).
    bool accessible = false;
    // Its open request (TYPLARK_OPEN) at start; none when empty.
    std::string open;
};

// The real typlark on the test desktop, on a library of its own, stopped
// when dropped. Made in two steps: the folders first (fill the library,
// write desktop entries), then start(). TYPLARK_UNDER_TEST names another
// build to run instead (to compare before and after).
class RunningTyplark {
public:
    enum class Library {
        // Named in TYPLARK_STORE_ROOT: this copy runs on its own, and a
        // second copy hands it nothing.
        ownRoot,
        // In its default place under a throw-away XDG_DATA_HOME, with
        // XDG_CONFIG_HOME beside it. The test keeps both set while this
        // copy runs, so a second copy (open()) hands its request to this
        // one, and the test sees the desktop entries this copy sees.
        dataHome,
    };

    // The folders, fresh, under the build's test output, named after `name`.
    RunningTyplark(std::string executable, const std::string& name, Library library = Library::ownRoot);
    ~RunningTyplark();
    RunningTyplark(const RunningTyplark&) = delete;
    RunningTyplark& operator=(const RunningTyplark&) = delete;

    // Starts it; true once its log shows it ready (ready() tells later).
    bool start(const TyplarkStart& how = {});
    bool ready() const { return m_ready; }
    int pid() const { return m_process ? m_process->pid() : -1; }
    // True once it has ended on its own (or was never started).
    bool exited() { return !m_process || m_process->exited(); }

    // Its library folder.
    const std::string& root() const { return m_root; }
    // The throw-away XDG_DATA_HOME and XDG_CONFIG_HOME (dataHome only).
    std::string dataHome() const { return m_home + "/data"; }
    std::string configHome() const { return m_home + "/config"; }

    // Its flight log so far.
    std::string log() const;
    bool has(const std::string& text) const { return log().find(text) != std::string::npos; }
    // How often `needle` occurs in the flight log.
    std::size_t count(const std::string& needle) const;

    // A second copy hands `request` to this one and exits: a typlark://
    // link as its argument, anything else as its open request. True when
    // it exited within `limit`.
    bool open(const std::string& request, std::chrono::milliseconds limit = std::chrono::seconds(30)) const;

private:
    // Sets a variable of the test process, keeping its value to put back.
    void setEnv(const char* name, const std::optional<std::string>& value);

    std::string m_executable;
    Library m_library;
    std::string m_home;
    std::string m_root;
    std::unique_ptr<ChildProcess> m_process;
    bool m_ready = false;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

} // namespace typlark::testing
