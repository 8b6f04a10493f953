// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/CaseMode.h"
#include "core/Date.h"
#include "core/ExpansionTiming.h"
#include "core/PrefixMode.h"
#include "core/Settings.h"
#include "core/Snippet.h"
#include "core/SnippetGroup.h"
#include "core/Terminators.h"

namespace typlark::app {

// A select's entries: none inherits the group's setting.
template <typename T> using Choices = std::vector<std::pair<std::optional<T>, std::string>>;

// "Group: <inherited>" first, then every option.
template <typename T>
Choices<T> inheritChoices(const std::string& inherited, const std::vector<std::pair<T, std::string>>& options)
{
    Choices<T> out;
    out.emplace_back(std::nullopt, "Group: " + inherited);
    for (const auto& [value, label] : options) {
        out.emplace_back(value, label);
    }
    return out;
}

Choices<core::ExpansionTiming> timingChoices(const core::SnippetGroup& group);
Choices<core::CaseMode> caseChoices(const core::SnippetGroup& group);
// "Group: ;", "Global (;)" or "Global (none set)", "None", "Its own".
Choices<core::PrefixMode> prefixChoices(const core::SnippetGroup& group, const core::Settings& settings);
// The prefix a group gives its snippets as a word ("none" when empty).
std::string groupPrefixWord(const core::SnippetGroup& group, const core::Settings& settings);

// The width of a select showing any of the labels: the widest measured
// label plus 48, rounded up.
int selectWidth(const std::vector<std::string>& labels, const std::function<double(const std::string&)>& measure);

// What the trigger line says.
core::Terminators effectiveKeys(const core::Snippet& snippet, const core::SnippetGroup& group,
                                const core::Settings& settings);
core::ExpansionTiming effectiveTiming(const core::Snippet& snippet, const core::SnippetGroup& group);
std::string effectiveTrigger(const core::Snippet& snippet, const core::SnippetGroup& group,
                             const core::Settings& settings);

// The footer's use text: "Not expanded yet", "Expanded once", "Expanded
// 1,234 times" (with the given digit grouping), "Saving…" while pending.
std::string useText(std::int64_t count, bool pending, const std::function<std::string(std::int64_t)>& grouped);

// The footer's short date: "Mar 4, 3:07 PM" this year, "Mar 4, 2024" before,
// in the given ICU locale and time zone.
std::string shortDate(core::Date date, core::Date now, const std::string& locale, const std::string& timeZone);

// Characters of a text (grapheme clusters), for "12 characters".
std::size_t characterCount(const std::string& text);

} // namespace typlark::app
