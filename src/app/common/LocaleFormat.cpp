// SPDX-License-Identifier: GPL-3.0-or-later
#include "LocaleFormat.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace typlark::app {

namespace {

std::string utf8(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

UDate udate(core::Date date)
{
    return static_cast<UDate>(date.time_since_epoch().count()) / 1000.0;
}

// The locale of the environment, as the C library reads it (ICU's own
// default comes from the same variables).
icu::Locale processLocale()
{
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
            return icu::Locale(LocaleFormat::icuLocaleName(value).c_str());
        }
    }
    return icu::Locale::getDefault();
}

std::unique_ptr<icu::DateFormat> skeletonFormat(const icu::Locale& locale, const char* skeleton)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return format;
}

} // namespace

struct LocaleFormat::Formatters {
    std::unique_ptr<icu::DateFormat> weekdayDate;
    std::unique_ptr<icu::DateFormat> monthDay;
    std::unique_ptr<icu::DateFormat> time;
    icu::number::LocalizedNumberFormatter number;
};

LocaleFormat::LocaleFormat()
    : LocaleFormat(processLocale().getName())
{
}

LocaleFormat::LocaleFormat(const std::string& localeName)
    : m(std::make_unique<Formatters>())
{
    const icu::Locale locale(localeName.c_str());
    // The zone of the process now, not the one ICU cached at its first use.
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    m->weekdayDate = skeletonFormat(locale, "EEEEMMMd");
    m->monthDay = skeletonFormat(locale, "MMMd");
    // Hours as the locale counts them (its "j"), so the hour-cycle keyword
    // of the C locale holds.
    m->time = skeletonFormat(locale, "jmm");
    for (auto* format : {m->weekdayDate.get(), m->monthDay.get(), m->time.get()}) {
        if (format != nullptr) {
            format->setTimeZone(*zone);
        }
    }
    m->number = icu::number::NumberFormatter::withLocale(locale);
}

LocaleFormat::~LocaleFormat() = default;

std::string LocaleFormat::icuLocaleName(std::string_view environmentValue)
{
    std::string id(environmentValue.substr(0, environmentValue.find('.')));
    if (id == "C" || id == "POSIX") {
        // English words and a 24-hour clock, as Qt's C locale shows times
        // in the editor and the sync pane.
        return "en_US_POSIX@hours=h23";
    }
    return id;
}

std::string LocaleFormat::processLocaleName()
{
    return processLocale().getName();
}

std::string LocaleFormat::weekdayDate(core::Date date) const
{
    icu::UnicodeString out;
    return m->weekdayDate ? utf8(m->weekdayDate->format(udate(date), out)) : core::iso8601(date).substr(0, 10);
}

std::string LocaleFormat::monthDay(core::Date date) const
{
    icu::UnicodeString out;
    return m->monthDay ? utf8(m->monthDay->format(udate(date), out)) : core::iso8601(date).substr(5, 5);
}

std::string LocaleFormat::time(core::Date date) const
{
    icu::UnicodeString out;
    return m->time ? utf8(m->time->format(udate(date), out)) : core::iso8601(date).substr(11, 5);
}

std::string LocaleFormat::grouped(std::int64_t number) const
{
    UErrorCode status = U_ZERO_ERROR;
    const auto text = m->number.formatInt(number, status).toString(status);
    return U_FAILURE(status) ? std::to_string(number) : utf8(text);
}

} // namespace typlark::app
