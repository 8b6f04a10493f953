// SPDX-License-Identifier: GPL-3.0-or-later
#include "StoreLayout.h"

#include "AtomicFile.h"
#include "BackupManager.h"
#include "LibraryLock.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace typlark::core {

namespace {

// Tries in order: a non-empty HOME, then the password entry for the real user id, then "/" so that
// a path is always returned.
std::filesystem::path homeFolder(const StoreLayout::Environment& env)
{
    if (auto home = env("HOME"); home && !home->empty()) {
        return *home;
    }
    // No HOME: ask the password database, as the shell would.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        return pw->pw_dir;
    }
    return "/";
}

} // namespace

// The lock file and backup journal names come from their own classes, so renaming them there
// changes what counts as ours here.
std::vector<std::string> StoreLayout::ownNames()
{
    return {"settings.json",
            "groups",
            "versions",
            "backups",
            "diagnostics",
            "trash",
            "sync",
            std::string(LibraryLock::fileName),
            std::string(BackupManager::journalName),
            "settings-update-resume.json",
            "dictionary.txt"};
}

// A stat failure on the root does not stop the walk; it falls through to the change below.
int StoreLayout::makePrivate(const std::vector<std::filesystem::path>& except) const
{
    // Nothing under a folder only its owner may enter can be reached by
    // others, and once the root is private everything is written private:
    // only a library an earlier version left open is walked, once.
    struct stat root { };
    // 077 masks every group and other permission bit. Mode 0700 returns at once, while 0755 goes
    // on to the walk.
    if (::stat(m_root.c_str(), &root) == 0 && (root.st_mode & 077) == 0) {
        return 0;
    }
    // The root itself is changed without descending into it (the false argument). Each of our own
    // entries is then handled with the default, and `except` is passed to every call so the counts
    // add up.
    int changed = AtomicFile::makePrivate(m_root, except, false);
    for (const auto& name : ownNames()) {
        changed += AtomicFile::makePrivate(m_root / name, except);
    }
    return changed;
}

// Backup and restore rely on this order, so new items should be appended rather than inserted.
std::vector<std::pair<std::string, std::filesystem::path>> StoreLayout::backedUpItems() const
{
    return {{"settings.json", settingsFile()}, {"groups", groupsDirectory()}, {"versions", versionsDirectory()}};
}

// The lambda copies the value out of getenv, so a later change to the environment does not alter a
// string already returned.
StoreLayout::Environment StoreLayout::processEnvironment()
{
    return [](std::string_view name) -> std::optional<std::string> {
        const std::string key(name);
        if (const char* value = std::getenv(key.c_str())) {
            return std::string(value);
        }
        return std::nullopt;
    };
}

StoreLayout StoreLayout::standard()
{
    return standard(processEnvironment());
}

// A relative XDG_DATA_HOME is ignored, as the XDG base directory rules require.
StoreLayout StoreLayout::standard(const Environment& env)
{
    const auto dataHome = env("XDG_DATA_HOME");
    if (dataHome && !dataHome->empty() && std::filesystem::path(*dataHome).is_absolute()) {
        return StoreLayout(std::filesystem::path(*dataHome) / "Typlark");
    }
    return StoreLayout(homeFolder(env) / ".local" / "share" / "Typlark");
}

StoreLayout StoreLayout::configured()
{
    return configured(processEnvironment());
}

// Only "~" and "~/..." are expanded; "~name" stays literal text. If the current folder cannot be
// read, a relative root is left relative.
StoreLayout StoreLayout::configured(const Environment& env)
{
    const auto value = env("TYPLARK_STORE_ROOT");
    if (!value || value->empty()) {
        return standard(env);
    }
    std::string text = *value;
    if (text == "~") {
        text = homeFolder(env).string();
    } else if (text.starts_with("~/")) {
        text = (homeFolder(env) / text.substr(2)).string();
    }
    std::filesystem::path root(text);
    if (root.is_relative()) {
        std::error_code ec;
        const auto cwd = std::filesystem::current_path(ec);
        if (!ec) {
            root = cwd / root;
        }
    }
    return StoreLayout(std::move(root));
}

bool StoreLayout::isRedirected()
{
    return isRedirected(processEnvironment());
}

// The paths are compared as text. TYPLARK_STORE_ROOT set to "~/.local/share/Typlark" with
// XDG_DATA_HOME unset is not redirected, but the same path with a trailing slash is.
bool StoreLayout::isRedirected(const Environment& env)
{
    return configured(env).root() != standard(env).root();
}

} // namespace typlark::core
