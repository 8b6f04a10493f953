// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace typlark::app {

// What a typlark:// (or typlark-dev://) link asks of the application.
struct AppLink {
    enum class Kind {
        Ignore, // another scheme, or no scheme: nothing happens, nothing is recorded
        OpenSettings, // no host: the settings window at the page it shows, unrecorded
        Settings, // settings window at `page` (if any), scrolled to `section`
        Request, // an open request (`request`), e.g. "log" or "welcome:tryit"
    };

    Kind kind = Kind::Ignore;
    // "link <the link as given>", for the flight log; empty when unrecorded.
    std::string record;
    std::optional<std::string> page;
    std::optional<std::string> section;
    std::string request;

    bool operator==(const AppLink&) const = default;

    // Reads a link. Hosts and path words are compared exactly (case matters).
    static AppLink parse(std::string_view link);
};

} // namespace typlark::app
