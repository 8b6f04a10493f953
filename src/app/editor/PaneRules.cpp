// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/editor/PaneRules.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

#include "core/RawEnum.h"
#include "core/TriggerResolver.h"
#include "core/Unicode.h"

namespace typlark::app {

namespace {

// The pairs come in the order of the enum's listed cases, each with its word as the label.
template <typename T> std::vector<std::pair<T, std::string>> worded()
{
    std::vector<std::pair<T, std::string>> out;
    for (T value : core::EnumTraits<T>::cases) {
        out.emplace_back(value, std::string(core::word(value)));
    }
    return out;
}

} // namespace

Choices<core::ExpansionTiming> timingChoices(const core::SnippetGroup& group)
{
    // The first entry names the group's own timing, for example "Group: <word>", followed by one
    // entry per timing case.
    return inheritChoices(std::string(core::word(group.timing)), worded<core::ExpansionTiming>());
}

Choices<core::CaseMode> caseChoices(const core::SnippetGroup& group)
{
    return inheritChoices(std::string(core::word(group.caseMode)), worded<core::CaseMode>());
}

std::string groupPrefixWord(const core::SnippetGroup& group, const core::Settings& settings)
{
    // The switch covers every listed mode; the return after it gives "none" for any value outside
    // them.
    switch (group.prefixMode) {
    case core::PrefixMode::global:
        // If the global prefix is empty, the word is "none" instead of an empty string.
        return settings.globalPrefix.empty() ? "none" : settings.globalPrefix;
    case core::PrefixMode::none:
        return "none";
    case core::PrefixMode::custom:
        return group.prefix.empty() ? "none" : group.prefix;
    }
    return "none";
}

Choices<core::PrefixMode> prefixChoices(const core::SnippetGroup& group, const core::Settings& settings)
{
    // The labels here are fixed, so inheritChoices is not used; the global entry shows the current
    // global prefix, for example ";" gives "Global (;)".
    return {
        {std::nullopt, "Group: " + groupPrefixWord(group, settings)},
        {core::PrefixMode::global,
         settings.globalPrefix.empty() ? std::string("Global (none set)") : "Global (" + settings.globalPrefix + ")"},
        {core::PrefixMode::none, "None"},
        {core::PrefixMode::custom, "Its own"},
    };
}

int selectWidth(const std::vector<std::string>& labels, const std::function<double(const std::string&)>& measure)
{
    // The widest label starts at zero, so an empty list gives 48; a widest label of 101.3 gives
    // ceil(149.3) = 150.
    double widest = 0;
    for (const auto& label : labels) {
        widest = std::max(widest, measure(label));
    }
    return static_cast<int>(std::ceil(widest + 48));
}

core::Terminators effectiveKeys(const core::Snippet& snippet, const core::SnippetGroup& group,
                                const core::Settings& settings)
{
    // Keys are looked up in order: the snippet's own, then the group's, then the global settings.
    if (snippet.terminators()) {
        return *snippet.terminators();
    }
    if (group.terminators) {
        return *group.terminators;
    }
    return settings.terminators;
}

core::ExpansionTiming effectiveTiming(const core::Snippet& snippet, const core::SnippetGroup& group)
{
    // Timing has only two levels: the snippet's value, else the group's.
    return snippet.timing.value_or(group.timing);
}

std::string effectiveTrigger(const core::Snippet& snippet, const core::SnippetGroup& group,
                             const core::Settings& settings)
{
    // A resolver is built from the settings on each call, and it decides the trigger from the
    // snippet and its group.
    return core::TriggerResolver(settings).trigger(snippet, group);
}

std::string useText(std::int64_t count, bool pending, const std::function<std::string(std::int64_t)>& grouped)
{
    // A pending save takes precedence over any count.
    if (pending) {
        return "Saving\u2026";
    }
    if (count == 0) {
        return "Not expanded yet";
    }
    if (count == 1) {
        return "Expanded once";
    }
    return "Expanded " + grouped(count) + " times";
}

std::string shortDate(core::Date date, core::Date now, const std::string& locale, const std::string& timeZone)
{
    // The one status is passed to every ICU call; by ICU's convention, a call does nothing once
    // the status holds a failure.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale loc(locale.c_str());
    // An unrecognized zone ID gives ICU's unknown zone, which acts like GMT, rather than an error.
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
    // The calendar adopts the clone it is given, so the original zone stays owned here for the
    // formatter below.
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(zone->clone(), loc, status));
    const auto millis = [](core::Date d) {
        return static_cast<UDate>(std::chrono::duration_cast<std::chrono::milliseconds>(d.time_since_epoch()).count());
    };
    calendar->setTime(millis(now), status);
    const int32_t thisYear = calendar->get(UCAL_YEAR, status);
    calendar->setTime(millis(date), status);
    // The year is compared in the given zone, so near New Year the answer depends on it; for
    // example, 23:30 UTC on 31 December is already next year in a zone one hour ahead.
    const bool sameYear = calendar->get(UCAL_YEAR, status) == thisYear;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(loc, status));
    // This single check also catches any failure from the zone and calendar steps above, because
    // the status is shared.
    if (U_FAILURE(status) || !generator) {
        return {};
    }
    // The generator turns the skeleton into the locale's own order and punctuation: the same year
    // gives month, day, a locale hour and minutes, and an earlier year gives year, month and day.
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(sameYear ? "MMMdjmm" : "yMMMd"),
                                                                 status);
    icu::SimpleDateFormat format(pattern, loc, status);
    format.setTimeZone(*zone);
    icu::UnicodeString text;
    format.format(millis(date), text);
    // Any formatting failure gives an empty string, not a partial date.
    if (U_FAILURE(status)) {
        return {};
    }
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::size_t characterCount(const std::string& text)
{
    // Counting grapheme clusters means that "e" followed by a combining accent counts as one
    // character.
    return core::unicode::graphemeCount(text);
}

} // namespace typlark::app
