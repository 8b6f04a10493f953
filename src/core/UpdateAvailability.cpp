// SPDX-License-Identifier: GPL-3.0-or-later
#include "UpdateAvailability.h"

#include <memory>

#include <unicode/calendar.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace typlark::core {

namespace {

icu::Locale localeOf(const UpdateAvailability::Calendar& calendar)
{
    // An empty locale name means the process's default locale.
    return calendar.locale.empty() ? icu::Locale::getDefault() : icu::Locale(calendar.locale.c_str());
}

std::unique_ptr<icu::TimeZone> zoneOf(const UpdateAvailability::Calendar& calendar)
{
    // An empty zone name means the process's default zone.
    if (calendar.timeZone.empty()) {
        return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
    }
    return std::unique_ptr<icu::TimeZone>(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(calendar.timeZone)));
}

UDate udate(Date date)
{
    // Milliseconds since the Unix epoch, as ICU's floating-point UDate expects.
    return static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count());
}

// Formats with the locale's best pattern for a skeleton ("jmm", "MMMd").
std::string format(Date date, const char* skeleton, const UpdateAvailability::Calendar& calendar)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = localeOf(calendar);
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) {
        return {};
    }
    // The skeleton lists the fields wanted; the generator orders them and picks the locale's
    // separators. With "jmm", it also picks the locale's 12- or 24-hour clock.
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    icu::SimpleDateFormat formatter(pattern, locale, status);
    if (U_FAILURE(status)) {
        return {};
    }
    // adoptTimeZone takes ownership, hence release rather than handing over the smart pointer.
    formatter.adoptTimeZone(zoneOf(calendar).release());
    icu::UnicodeString out;
    formatter.format(udate(date), out);
    std::string text;
    out.toUTF8String(text);
    return text;
}

// Era, year and day of year of a date in the calendar.
struct Day {
    int era = 0;
    int year = 0;
    int dayOfYear = 0;
    bool operator==(const Day&) const = default;
};

std::optional<Day> dayOf(icu::Calendar& calendar, UDate date)
{
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(date, status);
    // The three fields are read before status is checked once. A failure in any read gives no day,
    // which never matches.
    Day day{calendar.get(UCAL_ERA, status), calendar.get(UCAL_YEAR, status), calendar.get(UCAL_DAY_OF_YEAR, status)};
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return day;
}

} // namespace

std::string displayVersion(const std::string& version)
{
    // "v1.2" is kept, while "1.2" gives "v1.2" and "" gives "v".
    if (!version.empty() && version.front() == 'v') {
        return version;
    }
    return "v" + version;
}

std::optional<std::pair<std::string, std::string>> UpdateAvailability::menuRow() const
{
    if (m_kind != Kind::available) {
        return std::nullopt;
    }
    return std::pair<std::string, std::string>{displayVersion(m_version) + " Available", "Click to learn more\u2026"};
}

std::string UpdateAvailability::statusLine(bool checking, bool failed) const
{
    // A check in progress outranks both the kind and the failure flag.
    if (checking) {
        return "Checking\u2026";
    }
    switch (m_kind) {
    case Kind::available:
        return displayVersion(m_version) + " is available.";
    case Kind::upToDate:
        return "You're up to date.";
    case Kind::unknown:
        break;
    }
    // Only the unknown kind gets here, where `failed` picks between the two texts.
    return failed ? "The update server could not be reached." : "Typlark checks once a day.";
}

std::string UpdateAvailability::symbol() const
{
    switch (m_kind) {
    case Kind::available:
        return "arrow.down.circle";
    case Kind::upToDate:
        return "checkmark.circle";
    case Kind::unknown:
        break;
    }
    // The unknown kind gets the circular-arrows symbol.
    return "arrow.triangle.2.circlepath";
}

std::string UpdateAvailability::lastCheckLine(const std::optional<Date>& last, Date now, const Calendar& calendar)
{
    if (!last) {
        return "Never checked";
    }
    const std::string time = format(*last, "jmm", calendar);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> days(
        icu::Calendar::createInstance(zoneOf(calendar).release(), localeOf(calendar), status));
    if (U_SUCCESS(status)) {
        const auto lastDay = dayOf(*days, udate(*last));
        // Era, year and day of year are compared together, so the same day of year in another year
        // does not count as today.
        if (lastDay && lastDay == dayOf(*days, udate(now))) {
            return "Last check: Today, " + time;
        }
        days->setTime(udate(now), status);
        // Calendar arithmetic handles month and year boundaries. For example, now on 1 January
        // steps back to 31 December of the previous year.
        days->add(UCAL_DATE, -1, status);
        const UDate yesterday = days->getTime(status);
        if (U_SUCCESS(status) && lastDay && lastDay == dayOf(*days, yesterday)) {
            return "Last check: Yesterday, " + time;
        }
    }
    // Older checks show the locale's month and day, for example "Mar 5, 14:07" in an English
    // locale.
    return "Last check: " + format(*last, "MMMd", calendar) + ", " + time;
}

} // namespace typlark::core
