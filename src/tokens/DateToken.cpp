// SPDX-License-Identifier: GPL-3.0-or-later
#include "DateToken.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "tokens/TextScan.h"

namespace typlark::tokens {

namespace {

// Making an ICU calendar or date formatter costs tens of microseconds, far
// more than a whole rendering should; each thread keeps the ones it made.
// Patterns come from snippet content, so the caches are bounded.
constexpr std::size_t cacheLimit = 64;

struct FormatCache {
    std::unordered_map<std::string, std::unique_ptr<icu::Calendar>> calendars;
    std::unordered_map<std::string, std::unique_ptr<icu::SimpleDateFormat>> formatters;
};

FormatCache& cache()
{
    // thread_local gives each thread its own cache, so a calendar whose time render sets is never
    // shared between threads.
    thread_local FormatCache instance;
    return instance;
}

// en_US_POSIX keeps output independent of the user's locale. The calendar type goes in as a
// keyword; if the keyword is rejected, the plain locale is used.
icu::Locale posixLocale(const Calendar& calendar)
{
    icu::Locale locale("en_US_POSIX");
    UErrorCode status = U_ZERO_ERROR;
    locale.setKeywordValue("calendar", calendar.identifier.c_str(), status);
    if (U_FAILURE(status)) {
        return icu::Locale("en_US_POSIX");
    }
    return locale;
}

icu::UnicodeString toIcuText(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// Used for both week fields, which range 1...7; any value outside that becomes 1.
int clampWeekday(int value)
{
    return value < 1 || value > 7 ? 1 : value;
}

// The shared calendar for a calendar system in a time zone; its time is set
// by whoever uses it.
std::string calendarKey(const RenderContext& context)
{
    // Newline and comma separate the parts, e.g. "gregorian\n1,4\nEurope/Berlin".
    std::string key = context.calendar.identifier;
    key += '\n';
    key += std::to_string(context.calendar.firstWeekday);
    key += ',';
    key += std::to_string(context.calendar.minimumDaysInFirstWeek);
    key += '\n';
    key += context.timeZone;
    return key;
}

icu::Calendar* calendarFor(const RenderContext& context)
{
    std::string key = calendarKey(context);
    auto& calendars = cache().calendars;
    if (const auto found = calendars.find(key); found != calendars.end()) {
        return found->second.get();
    }
    // When full, the whole map is dropped, so a pointer from an earlier call must not be kept past
    // a later miss.
    if (calendars.size() >= cacheLimit) {
        calendars.clear();
    }
    UErrorCode status = U_ZERO_ERROR;
    // This createInstance overload takes ownership of zone.
    icu::TimeZone* zone = icu::TimeZone::createTimeZone(toIcuText(context.timeZone));
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(zone, posixLocale(context.calendar), status));
    if (U_FAILURE(status) || !calendar) {
        return nullptr;
    }
    // The context's week rules replace the locale's.
    calendar->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(clampWeekday(context.calendar.firstWeekday)));
    calendar->setMinimalDaysInFirstWeek(static_cast<uint8_t>(clampWeekday(context.calendar.minimumDaysInFirstWeek)));
    return calendars.emplace(std::move(key), std::move(calendar)).first->second.get();
}

icu::SimpleDateFormat* formatterFor(std::string_view pattern, const RenderContext& context)
{
    std::string key = calendarKey(context);
    key += '\n';
    key += pattern;
    auto& formatters = cache().formatters;
    if (const auto found = formatters.find(key); found != formatters.end()) {
        return found->second.get();
    }
    // Fetched first, so a context with no usable calendar gets no formatter.
    icu::Calendar* calendar = calendarFor(context);
    if (calendar == nullptr) {
        return nullptr;
    }
    if (formatters.size() >= cacheLimit) {
        formatters.clear();
    }
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = std::make_unique<icu::SimpleDateFormat>(toIcuText(pattern), posixLocale(context.calendar), status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    // Formatting then follows the context's zone, calendar system and week rules.
    formatter->setCalendar(*calendar);
    return formatters.emplace(std::move(key), std::move(formatter)).first->second.get();
}

UCalendarDateFields fieldOf(DateToken::Component component)
{
    switch (component) {
    case DateToken::Component::second:
        return UCAL_SECOND;
    case DateToken::Component::minute:
        return UCAL_MINUTE;
    case DateToken::Component::hour:
        // This is the 24-hour field, so +1h moves one hour either side of noon.
        return UCAL_HOUR_OF_DAY;
    case DateToken::Component::day:
        return UCAL_DATE;
    case DateToken::Component::month:
        return UCAL_MONTH;
    case DateToken::Component::year:
        return UCAL_YEAR;
    }
    return UCAL_DATE;
}

// An upper bound of one unit's length in milliseconds.
double longestUnitMillis(DateToken::Component component)
{
    // 25 hours covers days lengthened by a clock change; months and years take their longest
    // lengths, so the estimate is never short.
    constexpr double day = 25.0 * 3600 * 1000;
    switch (component) {
    case DateToken::Component::second:
        return 1000;
    case DateToken::Component::minute:
        return 60.0 * 1000;
    case DateToken::Component::hour:
        return 3600.0 * 1000;
    case DateToken::Component::day:
        return day;
    case DateToken::Component::month:
        return 31 * day;
    case DateToken::Component::year:
        return 366 * day;
    }
    return day;
}

// ICU's calendars reach about 5.8 million years either side of 1970; past
// that they wrap around silently instead of failing.
constexpr double reachableMillis = 1.8e17;

// Moves the calendar by one shift; a shift the calendar cannot make leaves it
// where it was.
void applyShift(icu::Calendar& calendar, const DateToken::Shift& shift)
{
    UErrorCode status = U_ZERO_ERROR;
    const UDate before = calendar.getTime(status);
    // Calendar::add takes an int32_t amount, so larger amounts are ignored.
    if (U_FAILURE(status) || shift.amount > std::numeric_limits<int32_t>::max()
        || shift.amount < std::numeric_limits<int32_t>::min()) {
        return;
    }
    // The worst case is checked before add. For example, from 0, +3d estimates 2.7e8 ms.
    const double estimate = before + static_cast<double>(shift.amount) * longestUnitMillis(shift.component);
    if (std::fabs(estimate) > reachableMillis) {
        return;
    }
    calendar.add(fieldOf(shift.component), static_cast<int32_t>(shift.amount), status);
    const UDate after = calendar.getTime(status);
    // Movement against the amount's sign means the calendar wrapped. In that case, or on failure,
    // the time read before is restored.
    const bool wrongWay = (shift.amount > 0 && after < before) || (shift.amount < 0 && after > before);
    if (U_FAILURE(status) || wrongWay) {
        UErrorCode reset = U_ZERO_ERROR;
        calendar.setTime(before, reset);
    }
}

} // namespace

std::optional<DateToken::Shift> DateToken::shift(std::string_view word)
{
    // A shift needs a sign, at least one digit and a unit letter, as in "+3d" or "-2w".
    if (word.size() < 3 || (word.front() != '+' && word.front() != '-')) {
        return std::nullopt;
    }
    Component component;
    std::int64_t factor = 1;
    switch (word.back()) {
    case 's':
        component = Component::second;
        break;
    case 'm':
        component = Component::minute;
        break;
    case 'h':
        component = Component::hour;
        break;
    case 'd':
        component = Component::day;
        break;
    case 'w':
        component = Component::day;
        factor = 7;
        break;
    case 'M':
        component = Component::month;
        break;
    case 'y':
        component = Component::year;
        break;
    default:
        return std::nullopt;
    }
    // The digits between the sign and the unit.
    const std::optional<std::int64_t> parsed = detail::parseSignedDecimal(word.substr(1, word.size() - 2));
    if (!parsed) {
        return std::nullopt;
    }
    std::int64_t amount = *parsed;
    if (word.front() == '-') {
        // The most negative value has no positive counterpart, so negating it would overflow.
        if (amount == std::numeric_limits<std::int64_t>::min()) {
            return std::nullopt;
        }
        amount = -amount;
    }
    // For "-2w", -2 times 7 gives -14 days; a product beyond int64 rejects the word.
    if (__builtin_mul_overflow(amount, factor, &amount)) {
        return std::nullopt;
    }
    return Shift{component, amount};
}

std::string DateToken::render(std::string_view argument, std::string_view defaultFormat, const RenderContext& context)
{
    // The calendar is shared per thread, so its time is reset from context.now on each call before
    // any shift.
    icu::Calendar* calendar = calendarFor(context);
    if (calendar == nullptr) {
        return {};
    }
    UErrorCode status = U_ZERO_ERROR;
    // Converts to fractional milliseconds since the epoch, which is ICU's UDate unit.
    calendar->setTime(std::chrono::duration<double, std::milli>(context.now.time_since_epoch()).count(), status);

    std::string format;
    std::size_t position = 0;
    // Splits on single spaces; repeated spaces produce empty words, which are skipped.
    while (position < argument.size()) {
        const std::size_t space = argument.find(' ', position);
        const std::size_t end = space == std::string_view::npos ? argument.size() : space;
        const std::string_view word = argument.substr(position, end - position);
        position = end + 1;
        if (word.empty()) {
            continue;
        }
        // Shifts apply in the order given, and the other words are rejoined as the pattern: "+1d
        // yyyy-MM-dd" moves one day, then formats with yyyy-MM-dd.
        if (const std::optional<Shift> step = shift(word)) {
            applyShift(*calendar, *step);
            continue;
        }
        if (!format.empty()) {
            format += ' ';
        }
        format += word;
    }

    const UDate date = calendar->getTime(status);
    icu::SimpleDateFormat* formatter = formatterFor(format.empty() ? defaultFormat : std::string_view(format), context);
    // A failed setTime or getTime, or a missing formatter, renders as empty text.
    if (formatter == nullptr || U_FAILURE(status)) {
        return {};
    }
    icu::UnicodeString out;
    formatter->format(date, out);
    std::string text;
    out.toUTF8String(text);
    return text;
}

} // namespace typlark::tokens
