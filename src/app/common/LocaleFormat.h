// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/Date.h"

namespace typlark::app {

// Dates and numbers in the user's locale and time zone, through ICU. Build
// one for a redraw and use it for every row; the formatters are costly to
// make and cheap to run.
class LocaleFormat {
public:
    // The process's locale and time zone (LANG/LC_ALL, TZ).
    LocaleFormat();
    // A given ICU locale ("en_US") in the process's time zone.
    explicit LocaleFormat(const std::string& locale);
    ~LocaleFormat();
    LocaleFormat(const LocaleFormat&) = delete;
    LocaleFormat& operator=(const LocaleFormat&) = delete;

    // The ICU locale for a value of LANG or LC_*: "de_DE.UTF-8" is "de_DE";
    // C and POSIX read times on a 24-hour clock, as Qt's C locale does.
    static std::string icuLocaleName(std::string_view environmentValue);
    // The ICU locale of the process (LC_ALL, LC_TIME, LANG in that order).
    static std::string processLocaleName();

    // Full weekday, abbreviated month and day: "Monday, Mar 3".
    std::string weekdayDate(core::Date date) const;
    // Abbreviated month and day: "Mar 3".
    std::string monthDay(core::Date date) const;
    // The short time of day: "9:41 AM".
    std::string time(core::Date date) const;
    // Digits grouped as the locale groups them: "1,234".
    std::string grouped(std::int64_t number) const;

private:
    struct Formatters;
    std::unique_ptr<Formatters> m;
};

} // namespace typlark::app
