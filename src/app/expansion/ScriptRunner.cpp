// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/expansion/ScriptRunner.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "core/Unicode.h"

namespace typlark::app {

namespace {

// Shell snippets run as shellPath -c body, with an environment that lists only this PATH, HOME and
// the snippet's own values.
constexpr const char* shellPath = "/bin/zsh";
constexpr const char* searchPath = "/usr/local/bin:/usr/bin:/bin:/usr/local/sbin:/usr/sbin:/sbin";

std::string homeDirectory()
{
    // A set, non-empty HOME wins; otherwise the password entry of the real user id, and "/" when
    // that lookup fails or gives no directory.
    if (const char* home = std::getenv("HOME"); home && *home) {
        return home;
    }
    // getpwuid_r keeps the entry's strings in this buffer; an entry needing more than 4096 bytes
    // fails the lookup and falls back to "/".
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
        return found->pw_dir;
    }
    return "/";
}

std::string trimmed(const std::string& text)
{
    const char* space = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(space);
    if (first == std::string::npos) {
        return {};
    }
    // E.g. "  hi \n": first is 2, the last non-space is 3, so substr(2, 2) gives "hi"; an
    // all-space text returns empty above.
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

} // namespace

std::string ScriptFailure::message() const
{
    switch (kind) {
    case Kind::timedOut: {
        // The timeout is shown in whole seconds, truncated: 2.9 reads as 2 seconds, and infinity
        // or NaN as 0.
        const double whole = std::isfinite(timeout) ? std::trunc(timeout) : 0.0;
        return "the script did not finish within " + std::to_string(static_cast<long long>(whole)) + " seconds";
    }
    case Kind::exited:
        // A failing script's trimmed error output is shown when there is any; otherwise only its
        // exit code.
        if (!text.empty()) {
            return "the script said: " + text;
        }
        return "the script exited with code " + std::to_string(status);
    case Kind::couldNotStart:
        return "the script could not start: " + text;
    case Kind::unsupported:
        return std::string(core::word(language)) + " scripts run only on macOS; this snippet cannot run here";
    case Kind::stopped:
        return "the script was stopped because Typlark quit";
    }
    return {};
}

ScriptResult ScriptRunner::execute(core::SnippetScript::Language language, const std::string& body, double timeout,
                                   const ScriptEnvironment& values, platform::ProcessRunner* processes)
{
    // osascript has no Linux counterpart, and JavaScript for Automation
    // scripts talk to macOS applications: no interpreter here runs them
    // faithfully.
    if (language != core::SnippetScript::Language::shell) {
        ScriptFailure failure;
        failure.kind = ScriptFailure::Kind::unsupported;
        failure.language = language;
        return failure;
    }

    platform::ProcessRequest request;
    request.arguments = {shellPath, "-c", body};
    request.environment = {std::string("PATH=") + searchPath, "HOME=" + homeDirectory()};
    for (const auto& [name, value] : values) {
        request.environment.push_back(name + "=" + value);
    }
    // A non-finite timeout is passed on as 0; what 0 means is up to the process runner.
    request.timeout = std::chrono::duration<double>(std::isfinite(timeout) ? timeout : 0.0);
    request.outputLimit = outputLimit;

    // With no runner given, a spawning runner is made for this call alone and destroyed when
    // execute returns.
    std::unique_ptr<platform::ProcessRunner> own;
    if (!processes) {
        own = platform::makeSpawnProcessRunner();
        processes = own.get();
    }
    auto ran = processes->run(request);
    if (!ran.ok()) {
        ScriptFailure failure;
        failure.kind = ScriptFailure::Kind::couldNotStart;
        failure.text = ran.error();
        return failure;
    }
    const platform::ProcessOutcome& outcome = ran.value();
    // Any end but a normal exit is a failure: stopped maps to stopped, everything else to
    // timedOut, keeping the requested timeout for the message.
    if (outcome.end != platform::ProcessOutcome::End::exited) {
        ScriptFailure failure;
        failure.kind = outcome.end == platform::ProcessOutcome::End::stopped ? ScriptFailure::Kind::stopped
                                                                             : ScriptFailure::Kind::timedOut;
        failure.timeout = timeout;
        return failure;
    }
    // A non-zero exit reports the sanitized, trimmed error output; the standard output is dropped.
    if (outcome.status != 0) {
        ScriptFailure failure;
        failure.kind = ScriptFailure::Kind::exited;
        failure.status = outcome.status;
        failure.text = trimmed(core::unicode::sanitized(outcome.errors));
        return failure;
    }
    std::string text = core::unicode::sanitized(outcome.output);
    // Only one trailing newline is removed: "a\n\n" gives "a\n".
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

ScriptRunner::ScriptRunner(core::Scheduler& scheduler, std::unique_ptr<platform::ProcessRunner> processes)
    : m_scheduler(scheduler)
    , m_processes(std::move(processes))
{
}

ScriptRunner::~ScriptRunner()
{
    stop();
}

void ScriptRunner::stop()
{
    // The flag is set first, so finish callbacks that run afterwards drop their results; running
    // processes are then stopped and the workers joined, which the destructor does before the
    // members they borrow go away.
    m_stopped = true;
    m_processes->stop();
    m_workers.joinAll();
}

void ScriptRunner::run(const core::SnippetScript& script, std::string renderedBody, ScriptEnvironment values,
                       std::function<void(ScriptResult)> done)
{
    // After stop, done hears stopped at once, on the caller's thread, and no worker starts.
    if (m_stopped) {
        ScriptFailure failure;
        failure.kind = ScriptFailure::Kind::stopped;
        done(failure);
        return;
    }
    // Made here, on the GUI thread, where the guard is checked and revoked.
    auto finish = m_guard.wrap([this, done = std::move(done)](ScriptResult result) {
        // done runs only if stop has not been called by the time the posted result arrives.
        if (!m_stopped) {
            done(std::move(result));
        }
    });
    // Everything the worker needs is moved or copied in, except the scheduler and the process
    // runner, taken by reference: stop joins the workers before either can go.
    m_workers.start([&scheduler = m_scheduler, &processes = *m_processes, language = script.language,
                     timeout = script.timeout, body = std::move(renderedBody), values = std::move(values),
                     finish = std::move(finish)]() mutable {
        // The result sits in a shared_ptr, so the posted callable carries only a pointer;
        // scheduler.post brings it back to where the guard was made.
        auto result = std::make_shared<ScriptResult>(execute(language, body, timeout, values, &processes));
        scheduler.post([finish = std::move(finish), result]() mutable { finish(std::move(*result)); });
    });
}

tokens::RenderContext ScriptRunner::protectedContext(const tokens::RenderContext& context,
                                                     std::shared_ptr<ScriptEnvironment> values)
{
    // Each value is moved into values under a numbered name and replaced by a ${NAME} reference,
    // so the shell expands it as a variable instead of reading it as script text. E.g. with values
    // empty, the first capture becomes "${TYPLARK_VALUE_1}". Names follow values' size, so sharing
    // one list across calls keeps them distinct.
    const auto reference = [values](std::string value) {
        const std::string name = "TYPLARK_VALUE_" + std::to_string(values->size() + 1);
        values->emplace_back(name, std::move(value));
        return "${" + name + "}";
    };
    tokens::RenderContext result = context;
    for (auto& capture : result.captures) {
        capture = reference(capture);
    }
    for (auto& [name, capture] : result.namedCaptures) {
        capture = reference(capture);
    }
    for (auto& [name, answer] : result.fillIns) {
        answer = reference(answer);
    }
    // The clipboard is wrapped lazily: every read adds a new variable, so two reads give two names
    // for the same text, and no clipboard text stays none.
    result.clipboard = [reader = context.clipboard, reference]() -> std::optional<std::string> {
        auto text = reader ? reader() : std::nullopt;
        if (!text) {
            return std::nullopt;
        }
        return reference(std::move(*text));
    };
    return result;
}

} // namespace typlark::app
