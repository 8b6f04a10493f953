// SPDX-License-Identifier: GPL-3.0-or-later
#include "Date.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace typlark::core {

namespace {

using namespace std::chrono;

// Splits the instant into a calendar day and a time of day, both floored, so an instant before
// 1970 lands on the earlier day with a positive time of day. For example, -0.5 s floors to -500 ms
// and day -1, leaving 86,399,500 ms, which prints as 1969-12-31T23:59:59 with ".500".
std::string format(Date date, bool millis)
{
    const auto ms = floor<milliseconds>(date); // towards the past, also before 1970
    auto day = floor<days>(ms);
    const year_month_day ymd{day};
    // Because `day` is floored, ms - day is always in [0, 24 h), which is the range that hh_mm_ss
    // splits into fields here.
    const hh_mm_ss tod{ms - day};
    char buf[40];
    if (millis) {
        // Years 0 to 9999 print as four digits. Other years print wider or with a sign, and the
        // 40-byte buffer still has room for them.
        std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02ld:%02ld:%02lldZ", int(ymd.year()), unsigned(ymd.month()),
                      unsigned(ymd.day()), long(tod.hours().count()), long(tod.minutes().count()),
                      static_cast<long long>(tod.seconds().count()));
        std::string out(buf);
        char frac[8];
        std::snprintf(frac, sizeof frac, ".%03lld", static_cast<long long>(tod.subseconds().count()));
        // Puts the three-digit milliseconds (0 to 999) in front of the trailing "Z", so "…:09Z"
        // becomes "…:09.123Z".
        out.insert(out.size() - 1, frac);
        return out;
    }
    // The fraction is cut off, not rounded: 09.999 prints as 09.
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02ld:%02ld:%02lldZ", int(ymd.year()), unsigned(ymd.month()),
                  unsigned(ymd.day()), long(tod.hours().count()), long(tod.minutes().count()),
                  static_cast<long long>(tod.seconds().count()));
    return buf;
}

// Reads exactly `count` ASCII digits starting at `pos`. It fails if they would run past the end or
// if any character is not a digit, and `out` is left untouched on failure. For example, "2025-…"
// at 0 with count 4 gives 2025.
bool digits(std::string_view s, std::size_t pos, std::size_t count, int& out)
{
    if (pos + count > s.size()) {
        return false;
    }
    int v = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) {
            return false;
        }
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

} // namespace

Date currentDate()
{
    // time_point_cast truncates the clock's own precision down to whole microseconds.
    return std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now());
}

Date distantPast()
{
    // The year 1 in the proleptic Gregorian calendar, like the platform's
    // "distant past"; far enough for every comparison.
    return Date{} + std::chrono::duration_cast<Date::duration>(std::chrono::seconds(-62135596800LL));
}

double secondsSinceEpoch(Date date)
{
    return std::chrono::duration<double>(date.time_since_epoch()).count();
}

Date dateFromSeconds(double seconds)
{
    // std::chrono::round picks the nearest microsecond, and a tie goes to the even count.
    return Date{} + std::chrono::round<Date::duration>(std::chrono::duration<double>(seconds));
}

std::string iso8601(Date date)
{
    return format(date, false);
}

std::string iso8601Millis(Date date)
{
    return format(date, true);
}

std::optional<Date> parseIso8601(std::string_view s)
{
    using namespace std::chrono;
    int y, mo, d, h, mi, sec;
    // The fixed part "YYYY-MM-DDThh:mm:ss" fills 19 characters. The length check of at least 20
    // makes the indexed reads safe and leaves room for a zone. A year is four digits with no sign,
    // and a lower-case "t" is accepted.
    if (!digits(s, 0, 4, y) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-'
        || !digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, h) || s[13] != ':'
        || !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, sec)) {
        return std::nullopt;
    }
    std::size_t pos = 19;
    double fraction = 0;
    // Any number of fraction digits is taken, but a dot with no digit after it is no date.
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        const std::size_t start = pos;
        double scale = 0.1;
        while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
            // Digits are added at falling weights: ".125" becomes 0.1 + 0.02 + 0.005.
            fraction += (s[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == start) {
            return std::nullopt;
        }
    }
    int offsetSeconds = 0;
    if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
        ++pos;
    } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        int oh, om;
        // Only the form ±hh:mm is accepted, so "+0530" is refused. The length check comes before
        // s[pos + 3] is read.
        if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !digits(s, pos + 4, 2, om)) {
            return std::nullopt;
        }
        // The sign applies to both parts, so "-05:30" gives -19800. That value is subtracted
        // below, so 10:00-05:30 becomes 15:30Z.
        offsetSeconds = (oh * 3600 + om * 60) * (s[pos] == '-' ? -1 : 1);
        pos += 6;
    } else {
        return std::nullopt;
    }
    // The whole text must be used. A second of 60 is allowed and carries into the next minute when
    // the fields are added as durations.
    if (pos != s.size() || mo < 1 || mo > 12 || h > 23 || mi > 59 || sec > 60) {
        return std::nullopt;
    }
    const year_month_day ymd{year{y}, month{unsigned(mo)}, day{unsigned(d)}};
    // This rejects days that do not exist, such as 02-30 or 02-29 in a year that is not a leap
    // year.
    if (!ymd.ok()) {
        return std::nullopt;
    }
    const sys_seconds whole = sys_days{ymd} + hours{h} + minutes{mi} + seconds{sec} - seconds{offsetSeconds};
    // The fraction is rounded to microseconds and added after the offset has been applied.
    return time_point_cast<Date::duration>(whole) + round<Date::duration>(duration<double>(fraction));
}

} // namespace typlark::core
