// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "Date.h"

namespace typlark::core {

// A version as people see it: a lower-case "v" in front unless the text
// already starts with a lower-case one, so "v1.2" never reads "vv1.2" (a
// capital "V" is not taken for the prefix).
std::string displayVersion(const std::string& version);

// What the last update check found, turned into the texts the updates
// section and the tray menu show. Does no checking itself.
class UpdateAvailability {
public:
    enum class Kind { available, unknown, upToDate };

    // The locale and time zone dates are shown in; empty means the
    // process's own.
    struct Calendar {
        std::string locale;
        std::string timeZone;
    };

    UpdateAvailability() = default;
    static UpdateAvailability available(std::string version) { return {Kind::available, std::move(version)}; }
    static UpdateAvailability unknown() { return {}; }
    static UpdateAvailability upToDate() { return {Kind::upToDate, {}}; }

    Kind kind() const { return m_kind; }
    // The offered version as shown to the user; empty unless available.
    const std::string& version() const { return m_version; }

    // Title and subtitle of the tray menu's update row; only when available.
    std::optional<std::pair<std::string, std::string>> menuRow() const;
    std::string statusLine(bool checking, bool failed) const;
    // Symbol name of the state beside the status line.
    std::string symbol() const;

    static std::string lastCheckLine(const std::optional<Date>& last, Date now, const Calendar& calendar = {});

    bool operator==(const UpdateAvailability&) const = default;

private:
    UpdateAvailability(Kind kind, std::string version)
        : m_kind(kind)
        , m_version(std::move(version))
    {
    }

    Kind m_kind = Kind::unknown;
    std::string m_version;
};

} // namespace typlark::core
