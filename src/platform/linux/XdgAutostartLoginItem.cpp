// SPDX-License-Identifier: GPL-3.0-or-later
#include "XdgAutostartLoginItem.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

#include "core/AtomicFile.h"

namespace typlark::platform {

namespace {

// An autostart entry is a few hundred bytes; anything far larger is not ours.
constexpr std::int64_t entryReadLimit = 1024 * 1024;

// Strips spaces, tabs, CR and LF from both ends; a line of only whitespace becomes empty.
std::string trimmed(const std::string& line)
{
    const auto first = line.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    // For example, "  Hidden=true\r" gives first 2 and last 12, so 11 characters: "Hidden=true".
    return line.substr(first, line.find_last_not_of(" \t\r\n") - first + 1);
}

// The Exec value that runs `program` with no arguments. Three rules of the
// desktop entry specification apply, innermost first: inside double quotes
// ", `, $ and \ take a backslash; a literal % is written %%; and the value
// as a whole is a string, whose own escapes (\\, \n, \t, \r) are undone
// before the quotes are read.
std::string execValue(const std::string& program)
{
    // For example, /opt/a b/run$ becomes "/opt/a b/run\$" in this pass and then "/opt/a b/run\\$"
    // after the second pass.
    std::string quoted = "\"";
    for (const char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        } else if (c == '%') {
            // A % is doubled so it is not read as a field code.
            quoted += '%';
        }
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (const char c : quoted) {
        switch (c) {
        case '\\':
            // Every backslash is doubled, including those the first pass added, so that undoing
            // the string escapes restores the quoted form.
            value += "\\\\";
            break;
        case '\n':
            value += "\\n";
            break;
        case '\t':
            value += "\\t";
            break;
        case '\r':
            value += "\\r";
            break;
        default:
            value += c;
        }
    }
    return value;
}

std::string reason(int errorNumber)
{
    // The message text for an errno value.
    return std::generic_category().message(errorNumber);
}

} // namespace

// An empty folder selects standardFolder. The entry's file name is appID plus ".desktop".
XdgAutostartLoginItem::XdgAutostartLoginItem(std::filesystem::path folder, std::string appID, std::string executable)
    : m_file((folder.empty() ? standardFolder() : std::move(folder)) / (appID + ".desktop"))
    , m_appID(std::move(appID))
    , m_executable(std::move(executable))
{
}

std::filesystem::path XdgAutostartLoginItem::standardFolder()
{
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    // XDG_CONFIG_HOME is used only when it is an absolute path; an empty or relative value is
    // ignored.
    if (configHome && configHome[0] == '/') {
        return std::filesystem::path(configHome) / "autostart";
    }
    std::filesystem::path home;
    // HOME is tried first, then the password database. If both fail, the result is the relative
    // path .config/autostart.
    if (const char* env = std::getenv("HOME"); env && env[0] != '\0') {
        home = env;
    } else if (const passwd* user = getpwuid(getuid()); user && user->pw_dir) {
        home = user->pw_dir;
    }
    return home / ".config" / "autostart";
}

bool XdgAutostartLoginItem::isEnabled() const
{
    const auto text = core::AtomicFile::readRegular(m_file, entryReadLimit);
    // Returns false when readRegular gives nothing, so a missing entry counts as disabled.
    if (!text) {
        return false;
    }
    std::istringstream lines(*text);
    bool inEntry = false;
    // An existing entry counts as enabled unless a disabling key appears within the [Desktop
    // Entry] group. Keys in other groups are ignored, and lines are compared exactly, so "Hidden =
    // true" does not match.
    bool enabled = true;
    for (std::string line; std::getline(lines, line);) {
        line = trimmed(line);
        if (line.starts_with('[')) {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (inEntry && (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false")) {
            enabled = false;
        }
    }
    return enabled;
}

std::string XdgAutostartLoginItem::entryText() const
{
    // The Icon key uses the application ID.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Typlark\n"
           "Comment=Text expansion\n"
           "Exec="
        + execValue(m_executable)
        + "\n"
          "Icon="
        + m_appID
        + "\n"
          "Terminal=false\n"
          "X-GNOME-Autostart-enabled=true\n"
          "X-LXQt-Need-Tray=true\n";
}

core::Result<void, std::string> XdgAutostartLoginItem::enable()
{
    const auto folder = m_file.parent_path();
    // The folder is created first because writing the entry into a missing folder would fail.
    if (const auto made = core::AtomicFile::createFolder(folder, core::AtomicFile::Access::shared); !made) {
        return "Could not create the folder " + folder.string() + ": " + reason(made.error().errorNumber()) + ".";
    }
    if (const auto written = core::AtomicFile::write(entryText(), m_file, core::AtomicFile::Access::shared); !written) {
        return "Could not write " + m_file.string() + ": " + reason(written.error().errorNumber()) + ".";
    }
    return {};
}

core::Result<void, std::string> XdgAutostartLoginItem::disable()
{
    // A file that is already missing (ENOENT) counts as success, so disabling twice succeeds.
    if (unlink(m_file.c_str()) == 0) {
        return {};
    }
    // errno is saved before the message is built, because building it may change errno.
    const int error = errno;
    if (error == ENOENT) {
        return {};
    }
    return "Could not remove " + m_file.string() + ": " + reason(error) + ".";
}

std::unique_ptr<LoginItem> makeXdgAutostartLoginItem(std::string folder, std::string appID, std::string executable)
{
    // An empty `folder` string becomes an empty path, which selects the standard folder.
    return std::make_unique<XdgAutostartLoginItem>(std::move(folder), std::move(appID), std::move(executable));
}

} // namespace typlark::platform
