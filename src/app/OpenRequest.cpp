// SPDX-License-Identifier: GPL-3.0-or-later
#include "OpenRequest.h"

#include <array>
#include <utility>

namespace typlark::app {

namespace {

// Trims only spaces and tabs; newlines and other whitespace stay.
std::string_view trimHorizontal(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

bool startsWith(std::string_view s, std::string_view prefix)
{
    // substr clamps to the string's length, so a `s` shorter than `prefix` simply compares
    // unequal.
    return s.substr(0, prefix.size()) == prefix;
}

// "update:" + stage [":" notes file]: leading colons skipped, the rest cut at
// its first colon.
OpenCommand updatePreview(std::string_view rest)
{
    OpenCommand command{OpenCommand::Kind::UpdatePreview, {}, std::nullopt, {}};
    while (!rest.empty() && rest.front() == ':') {
        rest.remove_prefix(1);
    }
    const auto colon = rest.find(':');
    const std::string_view stage = rest.substr(0, colon);
    // Example: "update::beta:notes.txt" reaches here as ":beta:notes.txt", loses its leading
    // colon, and gives stage "beta" and notes file "notes.txt". An empty stage becomes "found",
    // and "beta:" with nothing after the colon sets no notes file.
    command.argument = stage.empty() ? "found" : std::string(stage);
    if (colon != std::string_view::npos && colon + 1 < rest.size()) {
        command.notesFile = std::string(rest.substr(colon + 1));
    }
    return command;
}

OpenCommand readWord(std::string_view piece)
{
    using Kind = OpenCommand::Kind;
    // Matching uses the trimmed word, but an unknown piece is kept untrimmed.
    const std::string_view word = trimHorizontal(piece);

    static constexpr std::array<std::pair<std::string_view, Kind>, 14> exact{{
        {"editor", Kind::Editor},
        {"conflicts", Kind::Conflicts},
        {"permissions", Kind::Permissions},
        {"welcome", Kind::Welcome},
        {"settings", Kind::Settings},
        {"log", Kind::Log},
        {"statistics", Kind::Statistics},
        {"suggestions", Kind::Suggestions},
        {"find", Kind::Find},
        {"palette", Kind::Palette},
        {"import", Kind::Import},
        {"export", Kind::Export},
        {"menu", Kind::Menu},
        {"install-update", Kind::InstallUpdate},
    }};
    for (const auto& [name, kind] : exact) {
        if (word == name) {
            return {kind, {}, std::nullopt, {}};
        }
    }
    if (word == "bench") {
        return {Kind::Bench, {}, std::nullopt, {}};
    }

    static constexpr std::array<std::pair<std::string_view, Kind>, 4> prefixed{{
        {"welcome:", Kind::Welcome},
        {"guide:", Kind::Guide},
        {"settings:", Kind::Settings},
        {"bench:", Kind::Bench},
    }};
    // Checked before the prefixed table; 7 is the length of "update:".
    if (startsWith(word, "update:")) {
        return updatePreview(word.substr(7));
    }
    for (const auto& [prefix, kind] : prefixed) {
        if (startsWith(word, prefix)) {
            // The argument is everything after the prefix and may be empty: "guide:" gives Guide
            // with an empty argument. Bare "welcome" and "settings" already matched the exact
            // table above.
            return {kind, std::string(word.substr(prefix.size())), std::nullopt, {}};
        }
    }
    return {Kind::Unknown, {}, std::nullopt, std::string(piece)};
}

} // namespace

std::vector<OpenCommand> parseOpenRequest(std::string_view request)
{
    std::vector<OpenCommand> commands;
    std::size_t start = 0;
    // Pieces are split at commas and empty ones skipped: "editor,,log" gives two commands, and ""
    // or "," give none.
    while (start <= request.size()) {
        const auto comma = request.find(',', start);
        const std::string_view piece = request.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (!piece.empty()) {
            commands.push_back(readWord(piece));
        }
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    return commands;
}

// Environment requests pass everything. From any other source an update preview with a notes file
// needs a development build; Forwarded requests pass the rest, and other sources are refused Bench
// and UpdatePreview.
bool allowedFrom(const OpenCommand& command, OpenSource source, bool developmentBuild)
{
    using Kind = OpenCommand::Kind;
    if (source == OpenSource::Environment) {
        return true;
    }
    if (command.kind == Kind::UpdatePreview && command.notesFile && !developmentBuild) {
        return false;
    }
    return source == OpenSource::Forwarded || (command.kind != Kind::Bench && command.kind != Kind::UpdatePreview);
}

} // namespace typlark::app
