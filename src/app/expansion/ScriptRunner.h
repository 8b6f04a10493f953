// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/LifetimeGuard.h"
#include "core/Result.h"
#include "core/Scheduler.h"
#include "core/SnippetScript.h"
#include "core/WorkerThreads.h"
#include "platform/ProcessRunner.h"
#include "tokens/RenderContext.h"

namespace typlark::app {

// Why a script gave no output; message() is the short lower-case sentence
// the pipeline logs after "script: ".
struct ScriptFailure {
    enum class Kind { timedOut, exited, couldNotStart, unsupported, stopped };
    Kind kind = Kind::couldNotStart;
    double timeout = 0; // timedOut
    int status = 0; // exited
    std::string text; // exited: standard error, trimmed; couldNotStart: the system's message
    core::SnippetScript::Language language = core::SnippetScript::Language::shell; // unsupported

    std::string message() const;
    bool operator==(const ScriptFailure&) const = default;
};

using ScriptResult = core::Result<std::string, ScriptFailure>;

// Environment variables handed to a script beside PATH and HOME.
using ScriptEnvironment = std::vector<std::pair<std::string, std::string>>;

// Runs a snippet's shell script with /bin/zsh and answers its output. Every
// run has its own child and worker thread; the runner owns the workers, and
// stop() (or the destructor) ends the children still running and joins
// them, so no worker outlives it.
class ScriptRunner {
public:
    // The application hands in the system's process runner; without one the
    // runner makes its own.
    explicit ScriptRunner(core::Scheduler& scheduler,
                          std::unique_ptr<platform::ProcessRunner> processes = platform::makeSpawnProcessRunner());
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // Blocks the calling thread until the child ends or is stopped. The
    // script runs as `/bin/zsh -c <body>`, no shell between us and zsh, with
    // an environment of PATH, HOME and `values` only, through `processes`
    // (see ProcessRunner: stdin from /dev/null, its own process group,
    // drained output capped at outputLimit, the group ended at the time
    // limit or once the runner is stopped); a fresh system runner when none
    // is given.
    static ScriptResult execute(core::SnippetScript::Language language, const std::string& body, double timeout,
                                const ScriptEnvironment& values = {}, platform::ProcessRunner* processes = nullptr);

    // execute() on a worker thread; `done` runs on the GUI thread through
    // the scheduler's post(), unless the runner is stopped first.
    void run(const core::SnippetScript& script, std::string renderedBody, ScriptEnvironment values,
             std::function<void(ScriptResult)> done);
    // At quit: stops every script still running and waits for the workers;
    // their answers are dropped. Later runs answer `stopped` at once.
    void stop();
    // Scripts still running.
    std::size_t running() const { return m_workers.running(); }

    // Rendering a script body must not let outside text (clipboard, trigger
    // captures, fill-in answers) change what the shell runs. This turns the
    // context into one whose outside values render as references to
    // environment variables ("${TYPLARK_VALUE_1}"); zsh neither splits nor
    // globs them, inside double quotes or out. The variables and their values
    // collect in `values`, which must outlive the rendering.
    static tokens::RenderContext protectedContext(const tokens::RenderContext& context,
                                                  std::shared_ptr<ScriptEnvironment> values);

    // Output kept from each stream; the rest is read and dropped.
    static constexpr std::size_t outputLimit = 16u << 20;

private:
    core::Scheduler& m_scheduler;
    std::unique_ptr<platform::ProcessRunner> m_processes;
    bool m_stopped = false;
    core::LifetimeGuard m_guard;
    // Last member: its threads are joined before anything they read goes.
    core::WorkerThreads m_workers;
};

} // namespace typlark::app
