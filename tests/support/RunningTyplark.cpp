// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunningTyplark.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace typlark::testing {

namespace {

std::optional<std::string> env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void put(const char* name, const std::optional<std::string>& value)
{
    value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
}

} // namespace

RunningTyplark::RunningTyplark(std::string executable, const std::string& name, Library library)
    : m_executable(std::move(executable))
    , m_library(library)
    , m_home(scratchDir(name))
    , m_root(library == Library::dataHome ? m_home + "/data/Typlark" : m_home)
{
    if (const auto other = env("TYPLARK_UNDER_TEST")) {
        m_executable = *other;
    }
    std::filesystem::create_directories(m_root);
    if (m_library == Library::dataHome) {
        std::filesystem::create_directories(configHome());
    }
}

RunningTyplark::~RunningTyplark()
{
    m_process.reset();
    // Put the test's environment back, the first value last.
    for (auto saved = m_saved.rbegin(); saved != m_saved.rend(); ++saved) {
        put(saved->first.c_str(), saved->second);
    }
}

void RunningTyplark::setEnv(const char* name, const std::optional<std::string>& value)
{
    m_saved.emplace_back(name, env(name));
    put(name, value);
}

bool RunningTyplark::start(const TyplarkStart& how)
{
    if (m_library == Library::dataHome) {
        setEnv("XDG_DATA_HOME", dataHome());
        setEnv("XDG_CONFIG_HOME", configHome());
        // Neither may lead a second copy elsewhere.
        setEnv("TYPLARK_STORE_ROOT", std::nullopt);
        setEnv("TYPLARK_OPEN", std::nullopt);
    }
    // These only for the copy started here.
    const auto storeRoot = env("TYPLARK_STORE_ROOT");
    const auto open = env("TYPLARK_OPEN");
    const auto accessible = env("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    if (m_library == Library::ownRoot) {
        ::setenv("TYPLARK_STORE_ROOT", m_root.c_str(), 1);
    }
    put("TYPLARK_OPEN", how.open.empty() ? std::nullopt : std::optional<std::string>(how.open));
    if (how.accessible) {
        ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    }
    m_process = std::make_unique<ChildProcess>(std::vector<std::string>{m_executable});
    put("TYPLARK_STORE_ROOT", storeRoot);
    put("TYPLARK_OPEN", open);
    put("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", accessible);
    m_ready = waitUntil(
        [&] {
            const auto text = log();
            return std::all_of(how.readyWhen.begin(), how.readyWhen.end(),
                               [&](const std::string& line) { return text.find(line) != std::string::npos; });
        },
        how.within, std::chrono::milliseconds(20));
    return m_ready;
}

std::string RunningTyplark::log() const
{
    return readFile(m_root + "/diagnostics/flight.jsonl").value_or("");
}

std::size_t RunningTyplark::count(const std::string& needle) const
{
    const auto text = log();
    std::size_t n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++n;
    }
    return n;
}

bool RunningTyplark::open(const std::string& request, std::chrono::milliseconds limit) const
{
    if (request.starts_with("typlark://")) {
        ChildProcess second({m_executable, request});
        return waitUntil([&] { return second.exited(); }, limit);
    }
    const auto saved = env("TYPLARK_OPEN");
    ::setenv("TYPLARK_OPEN", request.c_str(), 1);
    ChildProcess second({m_executable});
    put("TYPLARK_OPEN", saved);
    return waitUntil([&] { return second.exited(); }, limit);
}

} // namespace typlark::testing
