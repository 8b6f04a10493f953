// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace typlark::app {

// One word of an open request (TYPLARK_OPEN, a forwarded request from a
// second copy, or the host of a typlark:// link).
struct OpenCommand {
    enum class Kind {
        Editor,
        Conflicts,
        Permissions,
        Welcome, // argument: pane word (empty: none)
        Settings, // argument: page word (empty: none)
        Guide, // argument: page word
        Log,
        Statistics,
        Suggestions,
        Find,
        Palette,
        Import,
        Export,
        Menu,
        InstallUpdate,
        UpdatePreview, // argument: stage; notesFile: optional notes file
        Bench, // argument: strategy raw value (empty: every strategy)
        Unknown, // piece: the word before trimming
    };

    Kind kind = Kind::Unknown;
    std::string argument;
    std::optional<std::string> notesFile;
    std::string piece;

    bool operator==(const OpenCommand&) const = default;
};

// Where a request came from. Words that act without the user (the latency
// bench types into a scratch document; an update preview loads any local
// file) are honoured only from the environment or a forwarded request, never
// from a link, which any web page can open.
// Environment: TYPLARK_OPEN at start; Forwarded: a second copy's request over
// the session bus; Link: a typlark:// link, which any web page can open.
enum class OpenSource { Environment, Forwarded, Link };

// Splits the request at commas, drops empty pieces, trims spaces and tabs and
// reads each word. Words are case-sensitive.
std::vector<OpenCommand> parseOpenRequest(std::string_view request);

// True when a command may run for a request from this source. Links never
// start the bench or an update preview; a preview that loads a local notes
// file runs only from TYPLARK_OPEN at start or in a development build.
bool allowedFrom(const OpenCommand& command, OpenSource source, bool developmentBuild = false);

} // namespace typlark::app
