// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/Date.h"
#include "tokens/Calendar.h"

namespace typlark::tokens {

// Everything a rendering reads from outside the template. A plain value: the
// caller fills one per expansion (or preview) and may copy it freely.
struct RenderContext {
    using ClipboardReader = std::function<std::optional<std::string>()>;
    using SnippetLookup = std::function<std::optional<std::string>(const std::string& name)>;

    // The instant date and time tokens start from, before any shift.
    core::Date now{};
    // Called once for each clipboard token; no value renders as empty text.
    // Must be safe to call from the rendering thread.
    ClipboardReader clipboard = [] { return std::optional<std::string>(); };
    // Given the name in an include token, the raw content of that snippet.
    SnippetLookup snippet = [](const std::string&) { return std::optional<std::string>(); };
    // Positional captures of a regular-expression trigger; element 0 is group 1.
    std::vector<std::string> captures;
    // Named capture groups of the trigger.
    std::map<std::string, std::string> namedCaptures;
    // Fill-in answers by field name.
    std::map<std::string, std::string> fillIns;
    // Optional-section choices; a name not listed counts as included.
    std::map<std::string, bool> sections;
    // Used to apply date shifts and to format dates.
    Calendar calendar = Calendar::gregorian();
    // IANA time-zone identifier used to shift and format dates.
    std::string timeZone = "UTC";

    // The context that learns which fill-ins a content uses: now, nothing on
    // the clipboard, no snippets, no captures, answers or choices, and the
    // user's calendar and time zone.
    static RenderContext empty();
};

} // namespace typlark::tokens
